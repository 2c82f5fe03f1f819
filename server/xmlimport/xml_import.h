// The XML branch of the import job: an XML export of an older version read
// into a freshly built store (its maps and an empty database), the legacy
// records converted, and everything committed. The job around it (files
// deleted first, the archive branch, the state text) is the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class MapCatalogue;
class ServerDatabase;

enum class XmlImportOutcome {
	NotXml,    // not read as an XML export (or no database): try the archive
	Imported,  // every object read and committed
	Failed,    // read in part or not committed: what was read is kept
};

struct XmlImportResult {
	XmlImportOutcome outcome = XmlImportOutcome::NotXml;
	std::string error;     // empty when imported; else why ("not a wardex export file (1:0)")
	uint32_t objects = 0;  // object elements read
	uint64_t dropped = 0;  // of those, left out of the store, each with its reason in the log
	bool ok() const { return outcome == XmlImportOutcome::Imported; }
};

// Reports "importing xml backup object #<n>" per object read.
using ImportProgress = std::function<void(const std::string& text)>;

// Imports file into the store of dataDir: database is opened there unless it
// is open already, the data directory and its "files/" folder are made when
// missing, File contents go into "files/", every object is loaded into its
// map in maps with its row stored, the legacy records are converted, and the
// database is closed, which commits. A commit that fails is a failure, and
// so is an object too large to store (its row past the bound of an add) or
// an object element too large to be one, which end the reading.
XmlImportResult importXmlExport(const std::string& file, const std::string& dataDir, ServerDatabase& database,
	MapCatalogue& maps, const ImportProgress& progress = {});
