// Loading stored objects into their maps, and converting schema-1 tables.
#include "server/core/store_loader.h"

#include <cstdio>
#include <map>
#include <vector>

#include "base/object/interface.h"
#include "common/maps/catalogue.h"
#include "platform/bedrock/hex.h"
#include "platform/courier/flat_view.h"
#include "platform/courier/lstream.h"
#include "server/core/old_rows.h"
#include "server/db/database.h"
#include "server/log/source_log.h"

namespace {

using zt::LogLevel;

std::string counted(const char* format, uint32_t n)
{
	char buf[64];
	std::snprintf(buf, sizeof buf, format, n);
	return buf;
}

// Rows read between two progress reports: the report's text is built for
// these only, and the job paces what reaches subscribers by time.
constexpr uint32_t kRowsPerProgress = 256;

// The map a row or old type number names, none for the root and unknown numbers.
AMsgMap* typedMap(MapCatalogue& maps, uint32_t number)
{
	AMsgMap* map = maps.findMap(number);
	return map == maps.root() ? nullptr : map;
}

// The one number of a row's SYS_TO, read in place into path (kept between
// rows, so that reading it allocates nothing); BADID for another path.
uint32_t addressedMap(const KeptField& to, std::vector<uint32_t>& path)
{
	if (!to.field || to.field->kind != zt::FieldKind::U32Array)
		return BADID;
	zt::FlatView::wordsOf(*to.field, path);
	return path.size() == 1 ? path.front() : BADID;
}

// The typed map of the rows read, remembered for the next: a store's rows
// come grouped by map, each map's ids in one range.
class RowMaps {
public:
	explicit RowMaps(MapCatalogue& maps) : maps_(maps) {}
	AMsgMap* of(uint32_t number)
	{
		if (number == BADID)
			return nullptr;
		if (number != number_) {
			number_ = number;
			map_ = typedMap(maps_, number);
		}
		return map_;
	}
	// The typed map of the last row that named one.
	AMsgMap* last() const { return map_; }

private:
	MapCatalogue& maps_;
	uint32_t number_ = BADID;
	AMsgMap* map_ = nullptr;
};

}  // namespace

bool loadStoredObjects(ServerDatabase& database, MapCatalogue& maps, const LoadProgress& progress)
{
	std::vector<uint32_t> unplaced;
	uint32_t count = 0;
	uint32_t rows = 0;
	std::string newerRow;
	// One view and one path for every row: their lists keep their room.
	zt::FlatView view;
	std::vector<uint32_t> path;
	RowMaps rowMaps(maps);
	bool read = database.readObjectRows([&](uint32_t rowId, std::string_view blob) {
		if (!newerRow.empty())
			return;
		if (rows++ % kRowsPerProgress == 0)
			progress(counted("reading db object #%u", count));
		// A row names its map last (SYS_TO sorts after the object's fields),
		// and a store's rows come grouped by map: the object is made for the
		// map of the row before and takes its fields from the row's bytes, as
		// SQLite holds them, while they are checked as a parse would check
		// them. Only a row of another map is read a second time. No message
		// is built.
		AMsgMap* map = rowMaps.last();
		ref<BaseObject> object(map ? map->newObject() : nullptr);
		KeptField to(zt::SYS_TO);
		zt::ParseError error;
		if (object) {
			error = object->loadFlat(blob, MASK_STORE, &to);
		} else {
			error = view.open(blob);
			if (const zt::FlatView::Field* field = view.find(zt::SYS_TO))
				to.field = *field;
		}
		if (error == zt::ParseError::BadVersion) {
			newerRow = "db row " + std::to_string(rowId) + " is in flattened form version " +
				std::to_string(blob.empty() ? 0 : uint8_t(blob[0])) + ", newer than this build reads (" +
				std::to_string(zt::message::kFlatVersion) + ")";
			return;
		}
		if (error != zt::ParseError::None) {
			sayServer(LogLevel::Warning, "damaged db row " + std::to_string(rowId) + ": " + zt::parseErrorText(error));
			unplaced.push_back(rowId);
			return;
		}
		AMsgMap* addressed = rowMaps.of(addressedMap(to, path));
		if (!object || addressed != map) {
			object = addressed ? addressed->newObject() : nullptr;
			if (!object) {
				unplaced.push_back(rowId);
				return;
			}
			object->loadFlat(blob, MASK_STORE);  // checked above: it loads
		}
		if (object->id != rowId) {
			sayServer(LogLevel::Warning,
				"db id mismatch: " + std::to_string(rowId) + "!=" + std::to_string(object->id));
			unplaced.push_back(rowId);
			return;
		}
		if (addressed->loadObj(object.get()))
			count++;
	});
	if (!newerRow.empty()) {
		sayServer(LogLevel::Error, newerRow + "; nothing loaded");
		return false;
	}
	if (!read) {
		sayServer(LogLevel::Error, "db error reading objs");
		return false;
	}
	for (uint32_t id : unplaced)
		database.deleteRow(id);
	sayServer(LogLevel::Debug, "obj count: " + std::to_string(count));
	return true;
}

namespace {

// An element type of the old lists: the map it goes to and its owner field.
struct OldListKind {
	uint32_t ownerType;
	const char* listAttribute;
	uint32_t elementType;
	const char* ownerField;
};

const OldListKind kOldLists[] = {
	{59, "elementsID", 77, "panelID"},  // Panel -> Panel Element
	{10, "elementsID", 74, "mapID"},    // Network Map -> Network Map Element
	{33, "entriesID", 76, "listID"},    // Address List -> Address List Entry
	{42, "linesID", 75, "chartID"},     // Chart -> Chart Line
};

const OldListKind* oldListOf(uint32_t ownerType)
{
	for (const OldListKind& kind : kOldLists)
		if (kind.ownerType == ownerType)
			return &kind;
	return nullptr;
}

// Sets a u32 field of object by name through its message form.
void setOwnerField(BaseObject* object, const char* field, uint32_t value)
{
	const ObjectProperty* p = object->getInterface()->findProperty(field);
	if (!p || p->key == 0)
		return;
	zt::message m;
	m.insert(p->key, value);
	object->load(m, MASK_STORE);
}

// The converted table, written as one transaction.
class Conversion {
public:
	explicit Conversion(ServerDatabase& database)
		: database_(database), transaction_(new DBTransaction("convert old objs", 1 << 20, 0))
	{
		DBTransaction::addStatement(transaction_->params, uint8_t(database.beginStatement()), dbprog::kNoOutput);
	}
	void store(uint32_t id, const zt::message& row)
	{
		DBTransaction::addStatement(transaction_->params, uint8_t(database_.insertObjectStatement()),
			dbprog::kNoOutput);
		MessageDBObject object;
		object.objectId = id;
		object.flattened = row.flatten();
		DBTransaction::bindObject(transaction_->params, object);
	}
	void remove(uint32_t id)
	{
		DBTransaction::addStatement(transaction_->params, uint8_t(database_.deleteObjectStatement()),
			dbprog::kNoOutput);
		DBTransaction::bindInt64(transaction_->params, 1, id);
	}
	// The new version and the commit close the program; the "config" worker runs it.
	void queue()
	{
		uint32_t version = database_.configDb()->registerStatement("PRAGMA user_version=2;");
		DBTransaction::addStatement(transaction_->params, uint8_t(version), dbprog::kNoOutput);
		DBTransaction::addStatement(transaction_->params, uint8_t(database_.commitStatement()), dbprog::kNoOutput);
		DBTransaction::end(transaction_->params);
		database_.configThread()->queue(transaction_.get());
	}

private:
	ServerDatabase& database_;
	ref<DBTransaction> transaction_;
};

}  // namespace

bool migrateOldObjects(ServerDatabase& database, MapCatalogue& maps, const LoadProgress& progress)
{
	sayServer(LogLevel::Info, "reading an old-format database");
	Conversion conversion(database);
	std::map<uint32_t, ref<BaseObject>> owners;  // old list id -> its owner
	std::vector<uint32_t> unplaced;
	uint32_t count = 0;
	uint32_t rows = 0;
	bool read = database.readObjectRows([&](uint32_t rowId, std::string_view blob) {
		if (rows++ % kRowsPerProgress == 0)
			progress(counted("reading old db object #%u", count));
		OldAttributes attributes = parseOldRow(blob);
		uint32_t type = oldNumber(attributes, "sys-type").value_or(BADID);
		AMsgMap* map = maps.findMap(type);
		ref<BaseObject> object;
		if (map == maps.root()) {
			unplaced.push_back(rowId);
			return;
		}
		if (map) {
			object = map->newObject();
			if (!object) {
				unplaced.push_back(rowId);
				return;
			}
			if (const OldListKind* kind = oldListOf(map->id)) {
				uint32_t list = oldNumber(attributes, kind->listAttribute).value_or(BADID);
				if (list != BADID)
					owners[list] = object;
			}
		} else {
			auto owner = owners.find(type);
			if (owner == owners.end()) {
				sayServer(LogLevel::Warning, "no old parent: " + std::to_string(type));
				unplaced.push_back(rowId);
				return;
			}
			const OldListKind* kind = oldListOf(owner->second->getInterface()->number());
			map = kind ? typedMap(maps, kind->elementType) : nullptr;
			object = map ? map->newObject() : nullptr;
			if (!object) {
				sayServer(LogLevel::Warning, "no olist parent: " + std::to_string(type));
				for (const auto& [name, value] : attributes)
					zt::logDebug({}, "  " + name + "=" + zt::hexText(value));
				unplaced.push_back(rowId);
				return;
			}
			setOwnerField(object.get(), kind->ownerField, owner->second->id);
		}
		object->getInterface()->readXmlAttributes(object.get(), attributes);
		if (object->id != rowId) {
			sayServer(LogLevel::Warning,
				"old db id mismatch: " + std::to_string(rowId) + "!=" + std::to_string(object->id));
			unplaced.push_back(rowId);
			return;
		}
		zt::message row;
		row.insert_vector(zt::SYS_TO, std::vector<uint32_t>{map->id});
		object->save(row, MASK_STORE);
		if (map->loadObj(object.get())) {
			conversion.store(rowId, row);
			count++;
		} else {
			unplaced.push_back(rowId);
		}
	});
	if (!read) {
		sayServer(LogLevel::Error, "old db error reading objs");
		return false;
	}
	for (uint32_t id : unplaced)
		conversion.remove(id);
	conversion.queue();
	sayServer(LogLevel::Debug, "old obj count: " + std::to_string(count));
	return true;
}
