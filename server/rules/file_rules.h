// The Files map's rules on what clients name: a File's name is one entry of
// its folder, with backslashes as folder separators inside it, and the path
// it gives never leads out of the files folder. The file store itself is
// server/files/server_files.h.
#pragma once

#include <optional>
#include <string>

#include "server/files/server_files.h"

constexpr const char* kBadFileNameText = "bad file name";

// Why a client may not give a File that name: empty, ".", "..", holding "/"
// or NUL, or with an empty or ".." part between backslashes; none when it
// may.
std::optional<std::string> fileNameRefusal(const std::string& name);
// Whether a path below the files folder names something inside it: no
// empty, "." or ".." part between its "/" ("\" is an ordinary character).
bool staysInsideFiles(const std::string& fullName);

class FileRules : public SrvFiles {
public:
	// A name a client may not give is refused; the rest as the store has it.
	zt::message onSet(File* savedCopy, File* file, File* successor) override;
	// A path that would lead out of the files folder is never deleted.
	zt::message onRemove(File* file, File* successor) override;
};
