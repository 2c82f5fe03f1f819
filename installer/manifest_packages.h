// The packages a saved manifest would record as installed, read from it
// before --cancel discards it: the postlog of the run that saved it says
// "installed" for them, and the cancel says what became of them.
#pragma once

#include <string>
#include <vector>

#include "installer/file_transaction.h"

namespace installer {

// "name-version" of each package whose database version file the
// transaction moves into place from a staged file, in name order; a staged
// file that no longer reads is passed over.
std::vector<std::string> packagesRecordedBy(const FileTransaction& t);

}  // namespace installer
