// The server's map classes of the configuration, rules, devices, network maps,
// charts and MIBs: one class per object type, with its name, order, flags,
// notification mask and the hooks the type's rules override. Rules that belong
// to the monitoring engine, discovery or the server core keep the refusing
// (or accepting) default here; those layers fill them in by subclassing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/rule_services.h"
#include "common/msgmap/map_services.h"
#include "common/msgmap/typed_map.h"

// Notification mask of the maps that notify changed fields only.
constexpr uint32_t kDeltaNotifyMask = MASK_READ | MASK_DELTA;  // 0x20007

// Refusal texts of the typed maps' own rules (they carry no object description).
constexpr const char* kDuplicateNameText = "already have object with such name";
constexpr const char* kBuiltinText = "cannot change builtin";
constexpr const char* kNoteObjectText = "cannot change object for note";
constexpr const char* kNoteBadIdText = "note for badid";

// The unique-name rule: failedMsg("already have object with such name") when
// an object of map other than exceptedId is named exactly name (bytes, case
// and blanks count); empty (accept) otherwise. BADID excepts no object.
zt::message refuseDuplicateName(const AMap& map, const std::string& name, uint32_t exceptedId);

// The id of the Network Map named exactly "Local", else of the first Network
// Map in map order, else the map's own id (its type number, 10). Never fails.
uint32_t defaultNetworkMapId(const AMap& netMaps);
// The same over the registered Network Maps map; 10 when none is registered.
uint32_t defaultNetworkMapId();

// What every map class of this file shares: the type's copy (every field, id
// and name included, and the runtime members the object class holds; the
// destination keeps its reference count and change snapshot).
template <class T>
class ServerMap : public TypedMsgMap<T> {
public:
	using TypedMsgMap<T>::TypedMsgMap;

	void copyObject(BaseObject* destination, const BaseObject* source) final
	{
		if (destination != source)
			copyTyped(static_cast<T*>(destination), static_cast<const T*>(source));
	}

protected:
	// A class whose objects carry members that copyFrom leaves out extends this.
	virtual void copyTyped(T* destination, const T* source) { destination->copyFrom(*source); }
	static zt::message accept() { return {}; }
};

// A hook override that only accepts: WDX_ACCEPTS(doSet(Tool*, Tool*, Tool*)).
#define WDX_ACCEPTS(signature) \
	zt::message signature override { return {}; }

// --- configuration, tools, files, versions, notes (type numbers 3, 4, 5, 6, 9) ---

class ServerConfigurations : public ServerMap<ServerConfiguration> {
public:
	ServerConfigurations();
	bool hasNotes() const override { return false; }
	void init() override;
	zt::message doAddFromStore(ServerConfiguration* config) override;
	zt::message doSet(ServerConfiguration* savedCopy, ServerConfiguration* config, ServerConfiguration*) override;
};

class Tools : public ServerMap<Tool> {
public:
	void init() override;
	zt::message doAddFromStore(Tool* tool) override;
	zt::message doAdd(Tool* tool, Tool* successor) override;
	WDX_ACCEPTS(doSet(Tool*, Tool*, Tool*))
	// A built-in tool stays: "cannot change builtin".
	zt::message doRemove(Tool* tool, Tool* successor) override;
};

class Files : public ServerMap<File> {
public:
	bool logsChanges() const override { return false; }
	bool isPersistent() const override { return false; }
	void init() override;
	WDX_ACCEPTS(doAddFromStore(File*))
	WDX_ACCEPTS(doSet(File*, File*, File*))
	zt::message doRemove(File* file, File* successor) override;
};

class Versions : public ServerMap<Version> {};

// Notes, with the index from an object id to the ids of its notes. The server
// installs the map as the process's NoteRemover.
class Notes : public ServerMap<Note>, public NoteRemover {
public:
	bool hasNotes() const override { return false; }
	// A stored note needs an object ("note for badid"); indexed.
	zt::message doAddFromStore(Note* note) override;
	// A note for BADID is refused ("note for badid"); else stamped and indexed.
	zt::message doAdd(Note* note, Note* successor) override;
	// objID is fixed: "cannot change object for note".
	zt::message doSet(Note* savedCopy, Note* note, Note* successor) override;
	zt::message doRemove(Note* note, Note* successor) override;

	// Removes every note of objectId (AMsgMap::removeObj) and its index entry.
	void removeForObject(uint32_t objectId) override;
	// Adds note's id under its objID (once).
	void indexNote(const Note* note);
	// The ids of objectId's notes, in the order they were indexed.
	std::vector<uint32_t> notesOf(uint32_t objectId) const;

private:
	std::map<uint32_t, std::vector<uint32_t>> byObject_;  // object id -> note ids
};

// --- SNMP profiles, agents, rules, notifications, functions, MIBs (58, 60, 67, 68, 24, 57, 53, 54) ---

class SnmpProfiles : public ServerMap<SnmpProfile> {
public:
	void init() override;
	WDX_ACCEPTS(doAdd(SnmpProfile*, SnmpProfile*))
	WDX_ACCEPTS(doSet(SnmpProfile*, SnmpProfile*, SnmpProfile*))
	WDX_ACCEPTS(doRemove(SnmpProfile*, SnmpProfile*))
};

class Agents : public ServerMap<Agent> {
public:
	zt::message doAddFromStore(Agent* agent) override;
};

// Ordered. Keeps each rule's compiled pattern in line with regexp/regexpSet.
class SyslogRules : public ServerMap<SyslogRule> {
public:
	SyslogRules();
	void init() override;
	zt::message addTyped(SyslogRule* rule, SyslogRule* successor) override;
	zt::message setTyped(SyslogRule* savedCopy, SyslogRule* rule, SyslogRule* successor) override;
	WDX_ACCEPTS(removeTyped(SyslogRule*, SyslogRule*))
	WDX_ACCEPTS(doMove(SyslogRule*, SyslogRule*, SyslogRule*))

	// The syslog listener and the UDP port it is bound to (0: none), kept in
	// line with the configuration's syslog settings by the server.
	uint32_t listenerPort = 0;
	ref<RefObject> listener;
};

// Ordered.
class SnmpTrapRules : public ServerMap<SnmpTrapRule> {
public:
	SnmpTrapRules();
	WDX_ACCEPTS(addTyped(SnmpTrapRule*, SnmpTrapRule*))
	WDX_ACCEPTS(setTyped(SnmpTrapRule*, SnmpTrapRule*, SnmpTrapRule*))
	WDX_ACCEPTS(removeTyped(SnmpTrapRule*, SnmpTrapRule*))
	WDX_ACCEPTS(doMove(SnmpTrapRule*, SnmpTrapRule*, SnmpTrapRule*))
};

// Command 1 (test a notification) needs permission 128.
class Notifications : public ServerMap<Notification> {
public:
	static constexpr uint32_t CMD_TEST = 1;
	Notifications();
	void init() override;
	zt::message handleCmd(const zt::message& request) override;
	WDX_ACCEPTS(doAddFromStore(Notification*))
	// Unique name; no id is excepted (the new object is not in the map yet).
	zt::message doAdd(Notification* notification, Notification* successor) override;
	// Unique name, own id excepted.
	zt::message doSet(Notification* savedCopy, Notification* notification, Notification* successor) override;
	zt::message doRemove(Notification* notification, Notification* successor) override;
};

class RemoteActions : public ServerMap<RemoteAction> {};

class Functions : public ServerMap<Function> {
public:
	void init() override;
	zt::message doAddFromStore(Function* function) override;
	zt::message doAdd(Function* function, Function* successor) override;
	zt::message doSet(Function* savedCopy, Function* function, Function* successor) override;
	zt::message doRemove(Function* function, Function* successor) override;
};

class MibNodes : public ServerMap<MibNode> {
public:
	void init() override;
	WDX_ACCEPTS(doSet(MibNode*, MibNode*, MibNode*))
	// The id of the first node named exactly name in the subtree of node id
	// (the node itself first, then its children's subtrees in childrenIDs
	// order, depth first); BADID when id is not in the map or nothing matches.
	uint32_t findInSubtree(uint32_t id, const std::string& name) const;
};

class MibModules : public ServerMap<MibModule> {};

// --- address lists (33, 76) ---

class AddressLists : public ServerMap<AddressList> {
public:
	// Unique name, own id excepted.
	zt::message doAdd(AddressList* list, AddressList* successor) override;
};

// Entries are handed to the router's address list and not kept.
class AddressListEntrys : public ServerMap<AddressListEntry> {
public:
	// The router's IP service, its address-list table.
	static constexpr uint32_t ROUTER_IP_SERVICE = 20;
	static constexpr uint32_t ROUTER_ADDRESS_LISTS = 35;
	// Keys of the router's address-list rows: comment (string), first and
	// last address of the range (IPv4, network order); the list is named by sys-name.
	static constexpr uint32_t ROUTER_COMMENT_KEY = 0xfe0009;
	static constexpr uint32_t ROUTER_FIRST_KEY = 3;
	static constexpr uint32_t ROUTER_LAST_KEY = 4;
	static constexpr const char* ROUTER_COMMENT = "wardex";

	// Sends the entry to the router when its list exists; always accepts.
	zt::message doAdd(AddressListEntry* entry, AddressListEntry* successor) override;
	// Takes the entry out again (AMsgMap::removeObj).
	void afterAdd(AddressListEntry* entry) override;
};

// --- device groups, types, devices, networks, services, probes, links (49, 14, 15, 16, 17, 13, 31, 34) ---

class DeviceGroups : public ServerMap<DeviceGroup> {
public:
	WDX_ACCEPTS(doAdd(DeviceGroup*, DeviceGroup*))
	WDX_ACCEPTS(doSet(DeviceGroup*, DeviceGroup*, DeviceGroup*))
	WDX_ACCEPTS(doRemove(DeviceGroup*, DeviceGroup*))
};

// Ordered.
class DeviceTypes : public ServerMap<DeviceType> {
public:
	DeviceTypes();
	void init() override;
	WDX_ACCEPTS(addTyped(DeviceType*, DeviceType*))
	WDX_ACCEPTS(setTyped(DeviceType*, DeviceType*, DeviceType*))
	zt::message removeTyped(DeviceType* type, DeviceType* successor) override;
	WDX_ACCEPTS(doMove(DeviceType*, DeviceType*, DeviceType*))
};

// Delta notifications; device commands 1-5 and 8-10 need permission 128.
class Devices : public ServerMap<Device> {
public:
	Devices();
	void init() override;
	void stop() override;
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	zt::message doAddFromStore(Device* device) override;
	zt::message doAdd(Device* device, Device* successor) override;
	zt::message doSet(Device* savedCopy, Device* device, Device* successor) override;
	zt::message doRemove(Device* device, Device* successor) override;
	zt::message doCmd(Device* device, uint32_t command, const zt::message& request) override;
	void afterAdd(Device* device) override;
};

class Networks : public ServerMap<Network> {
public:
	WDX_ACCEPTS(doAdd(Network*, Network*))
	WDX_ACCEPTS(doSet(Network*, Network*, Network*))
	zt::message doRemove(Network* network, Network* successor) override;
};

// Delta notifications.
class Services : public ServerMap<Service> {
public:
	Services();
	void stop() override;
	zt::message doAddFromStore(Service* service) override;
	zt::message doAdd(Service* service, Service* successor) override;
	zt::message doSet(Service* savedCopy, Service* service, Service* successor) override;
	// Releases the service's runtime references, forgets its outages, accepts.
	zt::message doRemove(Service* service, Service* successor) override;
	zt::message doCmd(Service* service, uint32_t command, const zt::message& request) override;
	void afterAdd(Service* service) override;
	void afterRemove(Service* service) override;

protected:
	void copyTyped(Service* destination, const Service* source) override;
	// Releases what a live service holds beyond its fields (its timer and
	// probe run); the monitoring engine's service class has them.
	virtual void clearRuntimeRefs(Service*) {}
};

class Probes : public ServerMap<Probe> {
public:
	void init() override;
	WDX_ACCEPTS(doAddFromStore(Probe*))
	zt::message doAdd(Probe* probe, Probe* successor) override;
	zt::message doSet(Probe* savedCopy, Probe* probe, Probe* successor) override;
	zt::message doRemove(Probe* probe, Probe* successor) override;
};

class Links : public ServerMap<Link> {
public:
	void stop() override;
	zt::message doAddFromStore(Link* link) override;
	zt::message doAdd(Link* link, Link* successor) override;
	zt::message doSet(Link* savedCopy, Link* link, Link* successor) override;
	zt::message doRemove(Link* link, Link* successor) override;
	void afterAdd(Link* link) override;
	void afterRemove(Link* link) override;

	// A link element is leaving its map: the Link it draws (its linkID) is
	// reset and removed (AMsgMap::removeObj, then afterRemove), without its
	// doRemove hook. A linkID naming no link: nothing.
	void removeForElement(const NetworkMapElement* element);

protected:
	// Drops the link's runtime state and its reference to the element that
	// draws it; the device links' class holds them.
	virtual void resetRuntimeLinks(Link*) {}
};

// Ordered.
class LinkTypes : public ServerMap<LinkType> {
public:
	LinkTypes();
	void init() override;
	WDX_ACCEPTS(addTyped(LinkType*, LinkType*))
	WDX_ACCEPTS(setTyped(LinkType*, LinkType*, LinkType*))
	WDX_ACCEPTS(removeTyped(LinkType*, LinkType*))
	WDX_ACCEPTS(doMove(LinkType*, LinkType*, LinkType*))
};

// --- network maps and discovery (10, 11) ---

// Delta notifications; commands 32 and 33 need permission 128.
class NetMaps : public ServerMap<NetworkMap> {
public:
	NetMaps();
	bool logsChanges() const override { return false; }
	void init() override;
	void stop() override;
	// Unique name, own id excepted.
	zt::message doAdd(NetworkMap* map, NetworkMap* successor) override;
	zt::message doSet(NetworkMap* savedCopy, NetworkMap* map, NetworkMap* successor) override;
	zt::message doRemove(NetworkMap* map, NetworkMap* successor) override;
	zt::message doCmd(NetworkMap* map, uint32_t command, const zt::message& request) override;
};

// Holds the kernel's address-list device (the discovery's blacklist test).
class DiscoverInfos : public ServerMap<DiscoverInfo> {
public:
	// Opens "/dev/addrlist" (under the platform root) read-write; -1 on failure.
	DiscoverInfos();
	~DiscoverInfos() override;
	zt::message doAddFromStore(DiscoverInfo* info) override;
	zt::message doAdd(DiscoverInfo* info, DiscoverInfo* successor) override;
	zt::message doSet(DiscoverInfo* savedCopy, DiscoverInfo* info, DiscoverInfo* successor) override;
	WDX_ACCEPTS(doRemove(DiscoverInfo*, DiscoverInfo*))
	zt::message doCmd(DiscoverInfo* info, uint32_t command, const zt::message& request) override;

	int addressListFd() const { return addressListFd_; }

private:
	int addressListFd_ = -1;
};

// --- data sources and charts (41, 42, 75) ---

// Delta notifications.
class DataSources : public ServerMap<DataSource> {
public:
	DataSources();
	zt::message doAddFromStore(DataSource* source) override;
	zt::message doAdd(DataSource* source, DataSource* successor) override;
	zt::message doSet(DataSource* savedCopy, DataSource* source, DataSource* successor) override;
	// A built-in source (type 0) stays: "cannot change builtin".
	zt::message doRemove(DataSource* source, DataSource* successor) override;
	void afterRemove(DataSource* source) override;
};

class Charts : public ServerMap<Chart> {
public:
	// Unique name, own id excepted (add and set).
	zt::message doAdd(Chart* chart, Chart* successor) override;
	zt::message doSet(Chart* savedCopy, Chart* chart, Chart* successor) override;
	zt::message doRemove(Chart* chart, Chart* successor) override;
};

// Ordered.
class ChartLines : public ServerMap<ChartLine> {
public:
	ChartLines();
	WDX_ACCEPTS(addTyped(ChartLine*, ChartLine*))
	WDX_ACCEPTS(setTyped(ChartLine*, ChartLine*, ChartLine*))
	WDX_ACCEPTS(removeTyped(ChartLine*, ChartLine*))
	WDX_ACCEPTS(doMove(ChartLine*, ChartLine*, ChartLine*))
};
