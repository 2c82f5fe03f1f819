// Common: one set-up of the object model. Building it creates the type
// registry and registers the whole schema in its fixed sequence; destroying
// it tears the registry down. The server makes one on every enable (and for
// a vacuum or an import); nothing of the registry outlives it.
#pragma once

#include <memory>
#include <string>

#include "base/object/field_filter.h"
#include "base/object/registry.h"
#include "base/schema/file_content.h"

class SnmpProfile;

class Common {
public:
	Common();
	~Common();
	Common(const Common&) = delete;
	Common& operator=(const Common&) = delete;

	static Common* current();
	ObjectBase& registry() { return *registry_; }
	// An "Snmp Profile" with that type's defaults, used where none is chosen.
	SnmpProfile* defaultSnmpProfile() const { return defaultSnmpProfile_.get(); }
	// The shared filters of filtered map views, by field and value.
	FieldFilterCache& fieldFilters() { return *fieldFilters_; }
	// The data directory, ending in "/"; empty until the server sets it
	// (once per registry).
	const std::string& getDataDirectory() const { return dataDirectory; }
	// Where the "data" field of "File" writes; the server sets it with the data directory.
	FilesFolder& filesFolder() { return filesFolder_; }

	std::string dataDirectory;

private:
	FilesFolder filesFolder_;  // outlives the registry, whose File convertor holds it
	std::unique_ptr<ObjectBase> registry_;
	ref<SnmpProfile> defaultSnmpProfile_;
	ref<FieldFilterCache> fieldFilters_;
};
