// The temporary files that runs staged, listed on flash as they are made, so
// that the next run finds and deletes those that no manifest will ever move:
// the files of a run killed while staging, or of a manifest that a power
// loss took from /ram with everything else there.
#pragma once

#include <string>

namespace installer {

// Whether the last name of `path` is one that createFile gives ("tmp" and six
// letters or digits).
bool isTemporaryName(const std::string& path);

// Adds a temporary file to the list.
void noteStaged(const std::string& temporary);

// Deletes every listed temporary that neither the manifest nor the commit
// journal moves, and keeps in the list only those that they move and that
// are still there (none: no list).
void sweepStaged();

}  // namespace installer
