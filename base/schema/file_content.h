// The file store's content writer behind the "data" field of "File" (its
// convertor is newFileDataConvertor()): it writes only inside the files
// folder, never through a symbolic link such as "default" to the packaged files.
#pragma once

#include <cstdint>
#include <string>

class File;
class IConvertor;

// The data directory's "files/" folder, where File objects live. Each object
// model (Common) owns one, which the server sets when it knows its data
// directory; until then (empty) nothing is written.
class FilesFolder {
public:
	// The text is kept as given, with a '/' added at its end.
	void set(const std::string& path);
	// Ends with '/'; empty when none is set.
	const std::string& path() const { return path_; }
	// Contents not written so far (storeFileContent false), in any folder
	// set: an import that sees the count grow knows the File it just read
	// has no content and leaves it out.
	uint64_t refusedWrites() const { return refusedWrites_; }
	void countRefusedWrite() const { refusedWrites_++; }

private:
	std::string path_;
	mutable uint64_t refusedWrites_ = 0;  // counts what happens to a content, not the folder's state
};

// Writes text as the whole content of the file's file in folder, or creates the
// folder of a File of kind "directory"; true when it was written, else the
// folder counts the refusal.
bool storeFileContent(const FilesFolder& folder, const File& file, const std::string& text);

// The convertor of the "data" field of "File": setting its text writes the
// file into folder, which must outlive it.
IConvertor* newFileDataConvertor(const FilesFolder& folder);
