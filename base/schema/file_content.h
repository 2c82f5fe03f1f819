// The file store's content writer behind the "data" field of "File" (its
// convertor is newFileDataConvertor()): it writes only inside the files
// folder, never through a symbolic link such as "default" to the packaged files.
#pragma once

#include <string>

class File;

// The data directory's "files/" folder, where File objects live. The server
// sets it when it knows its data directory; until then (empty) nothing is
// written. The text is kept as given, with a '/' added at its end.
void setFilesDirectory(const std::string& path);
// The folder set last, ending with '/'; empty when none is set.
const std::string& filesDirectory();

// Writes text as the whole content of the file's file, or creates the folder
// of a File of kind "directory". The path is fullName ('\' read as '/'), or
// the name when fullName is empty; with both empty nothing happens. Refused,
// with a warning log line and nothing written: no files folder set, an
// absolute path, a ".." part, a NUL byte, a path that names the folder itself,
// a first part "default", and a path any existing part of which is a
// symbolic link. Only the immediate parent folder is made when missing.
// True when the content (or folder) was written.
bool storeFileContent(const File& file, const std::string& text);
