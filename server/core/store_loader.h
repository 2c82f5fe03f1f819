// Loading the object table into the maps at enable: rows of the current
// format (flattened messages addressed to their map), and the one-time
// conversion of a schema-1 table (named attributes, element lists in rows of
// their own) into the current format.
#pragma once

#include <functional>
#include <string>

class MapCatalogue;
class ServerDatabase;

using LoadProgress = std::function<void(const std::string& text)>;

// Every row into its map (AMsgMap::loadObj); rows that belong nowhere and
// damaged rows are deleted once the whole table was read. False, with
// nothing deleted, when the table cannot be read or a row was written by a
// newer build (a flattened-form version this build does not know).
bool loadStoredObjects(ServerDatabase& database, MapCatalogue& maps, const LoadProgress& progress);

// Converts a schema-1 table: every object that can be placed goes into its
// map and is written back in the current format; the rows that cannot be
// placed are deleted; user_version becomes 2. All of it is one transaction,
// queued once the whole table was read: a stop half-way loses nothing.
// False (nothing written) when the table cannot be read.
bool migrateOldObjects(ServerDatabase& database, MapCatalogue& maps, const LoadProgress& progress);
