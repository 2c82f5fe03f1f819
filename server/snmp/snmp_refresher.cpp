// The refresher's requests: sessions found or made, fresh results served
// from the entry, passes started or joined.
#include "server/snmp/snmp_refresher.h"

#include "common/msgmap/amap.h"
#include "server/snmp/snmp_address_release.h"
#include "server/snmp/snmp_session.h"

namespace {

// Turns requests for a device's table into passes of an entry: the session is found or made under
// (agent, address) in the table itself, the entry under the row index in the session. The entry
// then joins a running pass, answers from a fresh one or starts a new one. Each table asked for is
// also followed by rowsKept_, whose list letGo() later goes through to end sessions and remove
// rows by address.
SnmpSession* sessionOf(SnmpTableDesc& table, uint32_t agentId, uint32_t address)
{
	auto it = table.deviceTables().find({agentId, address});
	return it == table.deviceTables().end() ? nullptr : dynamic_cast<SnmpSession*>(it->second.get());
}

}  // namespace

SnmpRefresher::SnmpRefresher(SnmpSender& sender, const SnmpProfileSource& profiles)
	: sender_(sender), profiles_(profiles)
{
}

// Defined here because the header only declares SnmpAddressRelease, and unique_ptr needs the whole
// type to delete it.
SnmpRefresher::~SnmpRefresher() = default;

ref<RefObject> SnmpRefresher::request(SnmpTableDesc& table, uint32_t agentId, uint32_t address, uint32_t profileId,
	SnmpRefreshCallback callback, const Oid& index, uint32_t maxAgeSeconds)
{
	// Resolved before the lookup, so that a request with BADID and one naming the configured agent
	// share a session.
	if (agentId == BADID)
		agentId = profiles_.configuredAgent();
	rowsKept_.follow(table);
	SnmpSession* session = sessionOf(table, agentId, address);
	if (!session) {
		auto made = std::make_unique<SnmpSession>(*this, table, agentId, address);
		session = made.get();
		table.deviceTables()[{agentId, address}] = std::move(made);
	}
	session->touch();
	// The reference keeps the entry alive should a waiter's callback end its session.
	ref<SnmpEntry> entry(&session->entry(index));
	entry->profile = profiles_.profile(profileId);
	if (entry->inPass())
		return entry->addWaiter(std::move(callback));
	if (entry->isFresh(maxAgeSeconds)) {
		// The waiter lives only for this call: it is notified at once and nothing is left to
		// withdraw.
		ref<SnmpWaiter> waiter = entry->addWaiter(std::move(callback));
		entry->notifyWaiters();
		return nullptr;
	}
	// Added before the pass starts, so it is served however soon the pass ends.
	ref<SnmpWaiter> waiter = entry->addWaiter(std::move(callback));
	entry->startPass();
	return waiter;
}

void SnmpRefresher::handleRequest(SnmpTableDesc& table, const zt::message& request)
{
	uint32_t address = request.get<zt::Be32>(SNMP_REFRESH_ADDRESS).value;
	if (address == 0)
		return;
	(void)this->request(table, request.get<uint32_t>(SNMP_REFRESH_AGENT, BADID), address,
		request.get<uint32_t>(SNMP_REFRESH_PROFILE, BADID), nullptr);
}

SnmpObject* SnmpRefresher::knownRow(SnmpTableDesc& table, uint32_t agentId, uint32_t address, const Oid& index) const
{
	if (agentId == BADID)
		agentId = profiles_.configuredAgent();
	SnmpSession* session = sessionOf(table, agentId, address);
	if (!session)
		return nullptr;
	auto it = session->rowIndex.find(index);
	return it == session->rowIndex.end() ? nullptr : it->second.get();
}

size_t SnmpRefresher::deviceRows(uint32_t agentId, uint32_t address) const
{
	auto it = deviceRows_.find({agentId, address});
	return it == deviceRows_.end() ? 0 : it->second;
}

void SnmpRefresher::countDeviceRows(uint32_t agentId, uint32_t address, ptrdiff_t change)
{
	// A new device starts at 0, and erasing at 0 keeps only devices with rows. A change below
	// minus the count would wrap to a huge number, so callers may take off only what they added.
	size_t& count = deviceRows_[{agentId, address}];
	count = size_t(ptrdiff_t(count) + change);
	if (count == 0)
		deviceRows_.erase({agentId, address});
}

void SnmpRefresher::followDevices(AMap& devices)
{
	addressRelease_ = std::make_unique<SnmpAddressRelease>(devices,
		[this](const std::set<uint32_t>& addresses) { letGo(addresses); });
}

void SnmpRefresher::letGo(const std::set<uint32_t>& addresses)
{
	// tables() gives a copy, so callbacks that make the refresher follow another table do not
	// disturb this loop.
	for (SnmpTableDesc* table : rowsKept_.tables()) {
		// Keys are gathered first, since ending a session changes the map being walked. Only the
		// address is compared, so the sessions of all agents go.
		std::vector<SnmpTableDesc::DeviceKey> ending;
		for (const auto& [key, deviceTable] : table->deviceTables())
			if (addresses.count(key.second))
				ending.push_back(key);
		for (const SnmpTableDesc::DeviceKey& key : ending) {
			auto it = table->deviceTables().find(key);
			if (it == table->deviceTables().end())
				continue;
			if (auto* session = dynamic_cast<SnmpSession*>(it->second.get()))
				session->endPasses();
			// A waiter served may have changed the tables.
			it = table->deviceTables().find(key);
			if (it != table->deviceTables().end())
				table->deviceTables().erase(it);
		}
		// Rows of sessions ended before (an idle hour) are in the map alone.
		auto* map = dynamic_cast<AMap*>(table);
		if (!map)
			continue;
		// Collected before removal, as removing a row while stepping with next() would pull the
		// current position away.
		std::vector<ref<SnmpObject>> leaving;
		for (BaseObject* o = map->next(nullptr); o; o = map->next(o))
			if (auto* row = dynamic_cast<SnmpObject*>(o); row && addresses.count(row->addr))
				leaving.emplace_back(row);
		for (const ref<SnmpObject>& row : leaving)
			if (row->id != BADID)
				table->removeObject(row.get());
	}
}
