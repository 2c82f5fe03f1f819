// The file store's content writer behind the "data" field of "File" (its
// convertor is newFileDataConvertor()): it writes only inside the files
// folder, never through a symbolic link such as "default" to the packaged files.
#pragma once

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

private:
	std::string path_;
};

// Writes text as the whole content of the file's file in folder, or creates the
// folder of a File of kind "directory"; true when it was written.
bool storeFileContent(const FilesFolder& folder, const File& file, const std::string& text);

// The convertor of the "data" field of "File": setting its text writes the
// file into folder, which must outlive it.
IConvertor* newFileDataConvertor(const FilesFolder& folder);
