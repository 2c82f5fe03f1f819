// The examination of one answering address: its questions, its tables, its
// device and the probing of that device's services.
#include "server/discovery/examine_phase.h"

#include <arpa/inet.h>

#include <algorithm>

#include "base/convert/address_convertors.h"
#include "base/object/check.h"
#include "common/msgmap/amap.h"
#include "platform/bedrock/number_lists.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/wire/talmord_wire.h"
#include "server/discovery/discover_infos_map.h"
#include "server/discovery/discovery_run.h"
#include "server/discovery/node_devices.h"
#include "server/discovery/node_questions.h"
#include "server/discovery/run_maps.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/device_work.h"
#include "server/monitor/monitor_hooks.h"

// Takes an answering address through questions, tables, device and service probing, driven by
// callbacks. Each answer calls requestTables, which goes on only when no question is open; each
// table calls addDevice, which goes on only when all three are in. probeServices then starts the
// probing and deviceProbed judges its result. Nodes wait in examined_ and probed devices in
// deviceJobs_, and hooks_.settled() tells the run when an address may be done with.
ExaminePhase::ExaminePhase(DiscoverInfoWork& run, Hooks hooks) : run_(run), hooks_(std::move(hooks)) {}

ExaminePhase::~ExaminePhase() = default;

void ExaminePhase::examine(uint32_t address)
{
	zt::logDebug({}, objectPrefix(&run_) + "discover further " + ipToText(htonl(address)));
	// An address reported twice in a run is examined once; black-listed ones are remembered here
	// too.
	if (!processed_.insert(address).second)
		return;
	if (hooks_.blackListed(htonl(address))) {
		zt::logDebug({}, objectPrefix(&run_) + "skip black ip: " + ipToText(htonl(address)));
		return;
	}
	ref<DiscoverNode> node(new DiscoverNode(htonl(address), run_.namePreference));
	examined_[node->address] = node;
	uint32_t agent = run_.agentId();
	MonitorHooks& bus = monitorOf(run_.infos);
	DiscoverNode* n = node.get();
	// Each answer first lets go of its request, then looks whether the tables are due.
	if (asksDns(run_.namePreference))
		n->nameRequest = bus.sendRequest(
			nameLookup(agent, n->address),
			[this, node](const zt::message& reply) {
				node->nameRequest = nullptr;
				if (!zt::isError(reply)) {
					node->dnsNames = reply.get<std::vector<std::string>>(talmord::kResolvedNames);
					if (node->dnsNames.size() > DiscoverNode::kMaxDnsNames)
						node->dnsNames.resize(DiscoverNode::kMaxDnsNames);
				}
				requestTables(*node);
			},
			0);
	if (asksSnmp(run_.namePreference))
		identify(*n);
	if (asksNetbios(run_.namePreference))
		n->netbiosRequest = bus.sendRequest(
			netbiosQuestion(agent, n->address),
			[this, node](const zt::message& reply) {
				node->netbiosRequest = nullptr;
				// A failed look-up leaves the name empty, which makes chosenName pass on to the
				// next source.
				node->netbiosName = zt::isError(reply) ? std::string() : reply.get<std::string>(zt::OBJ_NAME);
				requestTables(*node);
			},
			0);
	n->managementRequest = bus.sendRequest(
		managementProbe(agent, n->address),
		[this, node](const zt::message& reply) {
			node->managementRequest = nullptr;
			// A reply without the field counts as open; only an error or an explicit false means
			// closed.
			node->managementOpen = !zt::isError(reply) && reply.get<bool>(probebus::kAgentReceived, true);
			requestTables(*node);
		},
		0);
	requestTables(*n);
}

void ExaminePhase::identify(DiscoverNode& node)
{
	AMsgMap* profiles = runMap(run_.infos, TypeIndex::SnmpProfile);
	ref<DiscoverNode> keep(&node);
	ref<ProfileTrial> trial(
		new ProfileTrial(monitorOf(run_.infos), [this, keep](const zt::message& reply, uint32_t profileId) {
			keep->identification = nullptr;
			auto varbinds = reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
			// An answer without varbinds counts as none: snmpProfile stays BADID and the name
			// stays empty.
			if (!zt::isError(reply) && !varbinds.empty()) {
				keep->snmpName = varbinds.front().get<std::string>(talmord::kVarText);
				keep->snmpProfile = profileId;
			}
			requestTables(*keep);
		}));
	for (BaseObject* o = profiles ? profiles->next(nullptr) : nullptr; o; o = profiles->next(o)) {
		const auto* profile = static_cast<const SnmpProfile*>(o);
		if (profile->version == BADID)
			continue;
		trial->ask(*profile, sysNameRequest(run_.agentId(), node.address, *profile));
	}
	// If no profile could be asked, no reply would ever clear the slot, and requestTables would
	// hold back for good. So it is filled only while the trial waits.
	if (trial->waiting())
		node.identification = trial;
}

void ExaminePhase::requestTables(DiscoverNode& node)
{
	// With preference 0 and a profile to try, four questions are out: the first three answers
	// return here and the fourth goes on to the tables.
	if (node.asking())
		return;
	zt::logDebug({}, objectPrefix(&run_) + "discover further snmp " + ipToText(node.address));
	DiscoveryTables& tables = run_.infos->tables();
	uint32_t agent = run_.agentId();
	auto then = [this](DiscoverNode& n) { addDevice(n); };
	// All three are marked first: a table served at once must not find the others unasked.
	ref<RefObject> asked(new RefObject);
	node.ipTable = node.interfaceTable = node.routeTable = asked;
	// A table that cannot be read still calls back with no rows, so an address without SNMP
	// reaches addDevice as well.
	readNodeTable(tables, agent, node, &DiscoverNode::ipTable, DiscoveryTable::Ip, false,
		[then](DiscoverNode& n, const auto& rows) {
			n.ips = rowsOf<SnmpIp>(rows);
			then(n);
		});
	readNodeTable(tables, agent, node, &DiscoverNode::interfaceTable, DiscoveryTable::Interface, false,
		[then](DiscoverNode& n, const auto& rows) {
			n.interfaces = rowsOf<SnmpInterface>(rows);
			then(n);
		});
	readNodeTable(tables, agent, node, &DiscoverNode::routeTable, DiscoveryTable::Route, false,
		[then](DiscoverNode& n, const auto& rows) {
			n.routes = rowsOf<SnmpRoute>(rows);
			then(n);
		});
}

void ExaminePhase::addDevice(DiscoverNode& node)
{
	// Reached after each of the three tables; all but the last return here.
	if (node.readingTables() || node.asking())
		return;
	// Holds the node while its entry in examined_ is erased, since the code below still uses the
	// reference.
	ref<DiscoverNode> keep(&node);
	examined_.erase(node.address);
	AMsgMap* elements = runMap(run_.infos, TypeIndex::NetworkMapElement);
	AMsgMap* devices = runMap(run_.infos, TypeIndex::Device);
	const ref<NetworkMap>& map = run_.map;
	// Without a map to put it on the address is finished, and the run must still be told or it
	// would go on waiting.
	if (!elements || !devices || !map) {
		hooks_.settled();
		return;
	}
	std::vector<ref<DiscoverNode>>& found = run_.results().found;
	std::vector<DeviceWork*> existing = devicesOnMap(*elements, *devices, map->id, node.address);
	// Leaving before the push below keeps a device already found from getting a second node, so
	// deviceProbed can look its node up by device.
	for (const ref<DiscoverNode>& other : found)
		if (other->device && std::find(existing.begin(), existing.end(), other->device.get()) != existing.end()) {
			// One device answering at several addresses is handled once a run.
			hooks_.settled();
			return;
		}
	found.push_back(keep);
	if (!existing.empty()) {
		node.device = ref<DeviceWork>(existing.front());
		node.element = ref<NetworkMapElement>(deviceElementOn(*elements, map->id, node.device->id));
		// The type of a device already on the map is not detected again, whatever
		// typeIdentification says.
		probeServices(node, false);
		hooks_.settled();
		return;
	}
	std::string name = node.chosenName();
	zt::logInfo({}, objectPrefix(&run_) + "new device: " + name + " " + ipToText(node.address));
	// The agent resolved: a device never names the unset agent.
	node.device = addNodeDevice(*devices, node, name, run_.agentId());
	if (!node.device) {
		// Takes back the push above, so later phases meet no node without a device.
		found.pop_back();
		hooks_.settled();
		return;
	}
	node.element = addDeviceElement(*elements, *map, *node.device);
	probeServices(node, run_.typeIdentification);
}

void ExaminePhase::probeServices(DiscoverNode& node, bool detectType)
{
	DeviceWork& device = *node.device;
	uint32_t deviceId = device.id;
	// Registered with the first probing and shared by all later ones until forgetDeviceJobs drops
	// it.
	if (!devicesListener_)
		if (AMsgMap* devices = runMap(run_.infos, TypeIndex::Device))
			devicesListener_ = devices->addListener([this](uint32_t event, BaseObject* object) {
				// The job of a device that leaves while it is probed is over: its
				// probing never reports, and the run must not wait for ever.
				if (event == LISTEN_REMOVED && object && deviceJobs_.erase(object->id) > 0)
					hooks_.settled();
			});
	ref<DiscoveryWaiter> waiter = device.probeNewServices([this](uint32_t id) { deviceProbed(id); }, run_.probeIDs,
		detectType, run_.graphServices);
	// A report made inside probeNewServices finds no job yet and is ignored by deviceProbed; the
	// check below then closes the job.
	deviceJobs_[deviceId] = DeviceJob{node.device, waiter};
	if (!device.discovering()) {
		// Nothing to probe: the probing would never report.
		if (DeviceWork::Occasional* more = device.occasionalIfAny())
			std::erase(more->discoveryWaiters, waiter);
		deviceProbed(deviceId);
	}
}

// A probed device that the run's filter turns away leaves again: without
// services unless those are welcome, or of a type the run leaves out.
void ExaminePhase::deviceProbed(uint32_t deviceId)
{
	// No job means it was already closed, by an earlier report or by the device's removal, and
	// settled has been called for it.
	auto job = deviceJobs_.find(deviceId);
	if (job == deviceJobs_.end())
		return;
	ref<DeviceWork> device = job->second.device;
	deviceJobs_.erase(job);
	AMsgMap* devices = runMap(run_.infos, TypeIndex::Device);
	std::vector<ref<DiscoverNode>>& found = run_.results().found;
	auto node = std::find_if(found.begin(), found.end(),
		[&](const ref<DiscoverNode>& n) { return n->device == device; });
	// The device must still be the one held under its id. With addServiceLess false a device
	// without services goes; with it true, one whose typeID is listed in typeIDs still goes.
	if (devices && devices->find(deviceId) == device.get() && node != found.end() &&
		((!run_.addServiceLess && device->services.empty()) || listContains(run_.typeIDs, device->typeID))) {
		// Taken out of found before the removal, so the run does not count a device that is
		// leaving.
		found.erase(node);
		zt::message refused = devices->doRemove(device.get(), nullptr);
		// The device's last element took the device along: the removal ends there, as a client's does.
		if (!zt::isError(refused) && devices->find(deviceId) == device.get()) {
			devices->removeObj(device.get());
			devices->afterRemove(device.get());
		}
	}
	hooks_.settled();
}

void ExaminePhase::end()
{
	// Pending callbacks hold their nodes too, so clearing examined_ alone would not withdraw the
	// requests.
	for (auto& [address, node] : examined_)
		node->cancelRequests();
	examined_.clear();
	// Lets the next run examine the same addresses anew.
	processed_.clear();
	forgetDeviceJobs();
}

// The run no longer hears of its probings: the devices keep probing without it.
void ExaminePhase::forgetDeviceJobs()
{
	for (auto& [id, job] : deviceJobs_)
		if (job.waiter) {
			// The callback points at this phase, which may be gone when the device finishes
			// probing, so both the callback and the list entry are removed.
			job.waiter->done = nullptr;
			if (DeviceWork::Occasional* more = job.device->occasionalIfAny())
				std::erase(more->discoveryWaiters, job.waiter);
		}
	deviceJobs_.clear();
	devicesListener_ = nullptr;
}
