// A file someone else may have placed (a package in a repository folder, an
// image beside them), read as a stream: opened as zt::openPlainFile opens (no
// link followed at the last part, never waited on, a plain file checked on the
// descriptor), and read from that descriptor only.
#pragma once

#include <sys/stat.h>

#include <ext/stdio_filebuf.h>

#include <istream>
#include <memory>
#include <string>

namespace installer {

class PlainFileStream : public std::istream {
public:
	explicit PlainFileStream(const std::string& devicePath);

	bool opened() const { return buffer_ != nullptr; }
	// Why it was not opened ("not a plain file", "a symbolic link", ...).
	const std::string& refusal() const { return refusal_; }
	// The open file's stat.
	const struct stat& status() const { return status_; }

private:
	std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
	std::string refusal_;
	struct stat status_ {};
};

}  // namespace installer
