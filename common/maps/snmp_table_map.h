// The SNMP-table layer: SnmpTableDesc describes which SNMP table an object
// type mirrors (base OID, index parts, value columns), and SnmpTableMap<T> is
// the map that owns one and turns finished rows into ordinary map changes.
// The table walks themselves belong to the SNMP refresher, not to this layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/msgmap/typed_map.h"

// The maker's SNMP enterprise number: the arc 1.3.6.1.4.1.<n> of its own
// tables (wireless stations, registration table, queues) and MIB files.
constexpr uint32_t kMakerEnterpriseNumber = 58347;

// ASN.1 tags of SNMP values, as the table columns name them.
enum SnmpKind : uint32_t {
	SNMP_INTEGER = 2,
	SNMP_OCTET_STRING = 4,
	SNMP_NULL = 5,
	SNMP_OID = 6,
	SNMP_IP_ADDRESS = 64,
	SNMP_COUNTER32 = 65,
	SNMP_GAUGE32 = 66,
	SNMP_TIME_TICKS = 67,
	SNMP_OPAQUE = 68,
	SNMP_COUNTER64 = 70,
	SNMP_UNSIGNED32 = 71,
};

// The refresh command of every SNMP-table map (policy 64) and its keys.
constexpr uint32_t SNMP_CMD_REFRESH = 30;
constexpr uint32_t SNMP_REFRESH_AGENT = 0x1003fc;    // u32; BADID: the configuration's agent
constexpr uint32_t SNMP_REFRESH_ADDRESS = 0x1003fd;  // IPv4: the device asked
constexpr uint32_t SNMP_REFRESH_PROFILE = 0x10040d;  // u32; BADID: the configuration's profile

// Index parts of kinds OCTET STRING and OID have this length when the index
// carries its own length component.
constexpr uint32_t kNoFixedLength = 0xffffffff;

// One index part or value column of a table.
struct SnmpColumn {
	uint32_t column;       // column number after the base OID; 1 (unused) for index parts
	uint32_t kind;         // SnmpKind of the value
	std::string field;     // the row type's field that receives it (registry name)
	uint32_t fixedLength;  // index parts of kinds 4 and 6 only; kNoFixedLength otherwise
	friend bool operator==(const SnmpColumn&, const SnmpColumn&) = default;
};

// The refresher's state for one (agent, device address) pair; the refresher
// subclasses it. The description owns its device tables.
class SnmpDeviceTable {
public:
	virtual ~SnmpDeviceTable() = default;
};

// What an SNMP-table map knows about its table, and the row operations the
// refresher calls. The map that derives from it implements the operations.
class SnmpTableDesc {
public:
	// (agent id, device address in network order)
	using DeviceKey = std::pair<uint32_t, uint32_t>;

	virtual ~SnmpTableDesc();

	// A new empty row of the map's type (count 0, id BADID).
	virtual BaseObject* newObject() = 0;
	// A finished new row into the map (id allocated, subscribers told); its id.
	virtual uint32_t addObject(BaseObject* row) = 0;
	// A refreshed known row: stored (when its type is) and announced.
	virtual void changeObject(BaseObject* row) = 0;
	// A row a walk did not meet again leaves the map.
	virtual void removeObject(BaseObject* row) = 0;

	// A value column, in ascending column order; no fixed length.
	void addColumn(uint32_t column, uint32_t kind, const std::string& field);
	// An index part, in index order.
	void addIndexPart(uint32_t kind, const std::string& field, uint32_t fixedLength = kNoFixedLength);
	void setBaseOid(std::vector<uint32_t> oid) { baseOid_ = std::move(oid); }

	const std::vector<uint32_t>& baseOid() const { return baseOid_; }
	const std::vector<SnmpColumn>& indexParts() const { return indexParts_; }
	const std::vector<SnmpColumn>& columns() const { return columns_; }
	// The column with that number; none when the table has no such column.
	const SnmpColumn* column(uint32_t number) const;

	// The device tables, ordered by agent and then by address.
	std::map<DeviceKey, std::unique_ptr<SnmpDeviceTable>>& deviceTables() { return deviceTables_; }
	// Destroys every device table with its pending requests; the row objects stay in the map.
	void dropDeviceTables() { deviceTables_.clear(); }

private:
	std::map<DeviceKey, std::unique_ptr<SnmpDeviceTable>> deviceTables_;
	std::vector<uint32_t> baseOid_;
	std::vector<SnmpColumn> indexParts_;
	std::vector<SnmpColumn> columns_;
};

// The refresher that serves command 30 of every SNMP-table map, handed to the
// maps in their MapServices; with none a refresh is answered and nothing is walked.
class SnmpRefreshService {
public:
	virtual ~SnmpRefreshService() = default;
	// Starts (or joins) a walk of one device's table; the map has already answered the request.
	virtual void handleRequest(SnmpTableDesc& table, const zt::message& request) = 0;
};

// The refusal (ERR_BAD_ARGUMENT) of a refresh request that lacks the device's
// address, or carries a key of the wrong kind, naming each such key; empty
// when the request can be walked (without a profile the configuration's is
// used). Without this a refresh nobody could walk was answered as if it ran.
zt::message snmpRefreshMisfit(const zt::message& request);

// The map of one SNMP row type. Rows live in memory only: the map records no
// undo, writes no change log and removes no notes. Clients may add, change and
// remove rows freely; the next refresh overwrites or removes them.
template <class T>
class SnmpTableMap : public TypedMsgMap<T>, public SnmpTableDesc {
public:
	bool logsChanges() const override { return false; }
	bool hasNotes() const override { return false; }
	bool isPersistent() const override { return false; }

	// One factory for the map (slot 51) and the description alike.
	BaseObject* newObject() override { return TypedMsgMap<T>::newObject(); }
	uint32_t addObject(BaseObject* row) override { return this->add(row); }
	void changeObject(BaseObject* row) override { this->objectChanged(row, true); }
	void removeObject(BaseObject* row) override { this->removeObj(row); }

	// The refresh command needs only read permission.
	void init() override { this->getPolicies().set_policy(SNMP_CMD_REFRESH, zt::PERM_READ); }
	// Device tables hold requests whose callbacks point back into the map.
	void stop() override { dropDeviceTables(); }

	zt::message onAdd(T*, T*) override { return {}; }
	zt::message onSet(T*, T*, T*) override { return {}; }
	zt::message onRemove(T*, T*) override { return {}; }

	// Command 30: answered at once, empty; the rows come later as change
	// notifications. A request that names no device to walk is refused.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override
	{
		if (command != SNMP_CMD_REFRESH)
			return AMsgMap::cmdUnknown(request, command);
		if (zt::message refusal = snmpRefreshMisfit(request); zt::isError(refusal))
			return refusal;
		if (SnmpRefreshService* service = this->services().snmpRefresher)
			service->handleRequest(*this, request);
		return {};
	}
};
