// An import builds the new store in a staging directory beside the data
// directory and puts it in the data directory's place only when it is whole;
// what a killed import leaves behind is cleared at the next import or enable.
#pragma once

#include <string>

struct ImportPlaces {
	std::string dataDir;   // the data directory, without a trailing "/"
	std::string staging;   // where the new store is built (mode 0700)
	std::string replaced;  // where the old store waits while the swap is half done
};

ImportPlaces importPlacesFor(const std::string& dataDir);

// After a kill: an old store that was set aside but not replaced goes back
// to its place; a staging directory and a set-aside store are removed.
void recoverInterruptedImport(const std::string& dataDir);

// Makes the staging directory (mode 0700) and the data directory's parent;
// false with the reason when it cannot.
bool makeStagingDirectory(const ImportPlaces& places, std::string* error);

// Puts the staging directory in the data directory's place and removes the
// old store. One atomic exchange where the file system has it; else two
// renames, which recoverInterruptedImport undoes when cut between them.
bool swapInStaging(const ImportPlaces& places, std::string* error);
