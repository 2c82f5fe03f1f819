// An import builds the new store in a staging directory beside the data
// directory and moves it in only when it is whole. The old store is set
// aside, not deleted, until the server has started on the new one; what a
// killed import leaves behind is undone at the next import or enable. Only
// the store's own items move (storeItemNames()): whatever else the user
// keeps in the data directory stays where it is.
#pragma once

#include <functional>
#include <string>

struct ImportPlaces {
	std::string dataDir;   // the data directory, without a trailing "/"
	std::string staging;   // where the new store is built (mode 0700)
	std::string replaced;  // where the old store waits until the new one runs
};

ImportPlaces importPlacesFor(const std::string& dataDir);

// Whether a directory name is one an import uses beside a data directory
// (it ends in ".import" or ".replaced"): such a directory would be taken
// for a leftover and deleted, so it cannot be a data directory itself.
bool isImportPlaceName(const std::string& dir);

// Receives a removal's progress ("removing the old store: 512 entries").
using RemovalProgress = std::function<void(const std::string& text)>;

// Removes a tree of the store (what a backup filled may hold thousands of
// files) in slices, reporting progress after each, so that the caller's
// loop keeps answering. what names it in the progress text.
void removeStoreTree(const std::string& path, const std::string& what, const RemovalProgress& progress);

// After a kill, or when the imported store did not start: an old store that
// was set aside goes back to its place, replacing what was moved in; a
// staging directory and a set-aside store are removed.
void recoverInterruptedImport(const std::string& dataDir, const RemovalProgress& progress = {});

// Makes the staging directory (mode 0700) and the data directory's parent;
// false with the reason when it cannot.
bool makeStagingDirectory(const ImportPlaces& places, std::string* error);

// Sets the old store's items aside and moves the staging directory's items
// into the data directory (made when missing), then removes the staging
// directory. On failure everything is put back as it was (false, with the
// reason). The old store stays set aside until keepImportedStore or
// recoverInterruptedImport.
bool swapInStaging(const ImportPlaces& places, std::string* error);

// The server runs on the imported store: the old one set aside goes.
void keepImportedStore(const std::string& dataDir, const RemovalProgress& progress = {});
