// ObjectBase: the type registry of one set-up of the object model. It owns
// every interface, keeps type names unique (by name and by blank-free name)
// and finds the interface of each schema type by its place in the
// registration sequence. It is rebuilt on every enable of the server, so no
// descriptor may be kept beyond its life.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/object/interface.h"

// The schema types in registration order.
enum class TypeIndex : uint8_t {
	Root,
	BaseObject,
	ObjectList,
	HistoryAction,
	ServerConfiguration,
	SnmpProfile,
	Agent,
	SyslogRule,
	SnmpTrapRule,
	Device,
	DeviceGroup,
	DeviceType,
	Network,
	Service,
	Probe,
	Notification,
	RemoteAction,
	LogEntry,
	PanelElement,
	Panel,
	Note,
	Link,
	LinkType,
	NetworkMapElement,
	NetworkMap,
	DiscoverInfo,
	File,
	Version,
	Tool,
	SnmpObject,
	SnmpInterface,
	SnmpIp,
	SnmpRoute,
	SnmpArp,
	SnmpBridgeFdbEntry,
	SnmpStorage,
	SnmpCpu,
	SnmpWirelessStation,
	SnmpRegistrationTableEntry,
	SnmpQueue,
	SnmpDhcpLease,
	MibNode,
	MibModule,
	AddressListEntry,
	AddressList,
	DataSource,
	ChartLine,
	Chart,
	Function,
	MacMapping,
	TalmorObject,
	TalmorFile,
	TalmorPackage,
	TalmorInterface,
	TalmorTraffic,
	TalmorIp,
	TalmorResources,
	TalmorTorch,
	TalmorNeighbor,
	TalmorWirelessRegistration,
	TalmorSimpleQueue,
	TalmorArp,
	TalmorRoute,
	TalmorDhcpLease,
	Count
};
constexpr size_t kTypeCount = size_t(TypeIndex::Count);  // 64
// The number of a type that has none on the bus (abstract and legacy types).
constexpr uint32_t NO_TYPE_NUMBER = 0xffffffff;
// The server's own bus number: the map of a type is [SERVER_NUMBER, its number].
constexpr uint32_t SERVER_NUMBER = 103;

class ObjectBase {
public:
	// Becomes the registry in force; there is one at a time.
	ObjectBase();
	~ObjectBase();
	ObjectBase(const ObjectBase&) = delete;
	ObjectBase& operator=(const ObjectBase&) = delete;

	static ObjectBase* current();

	// Registers a type and keeps its interface. index: the schema type it is
	// (none for types registered later, such as the import's legacy types).
	ObjectInterface* registerType(ObjectFactory factory, const ObjectInterface* parent, uint32_t number,
		const char* name, std::optional<TypeIndex> index);

	const ObjectInterface* at(TypeIndex index) const { return byIndex_[size_t(index)]; }
	const ObjectInterface* byName(const std::string& name) const;
	const ObjectInterface* byStrippedName(const std::string& stripped) const;
	const ObjectInterface* byNumber(uint32_t number) const;
	// The enumeration built from a table, kept while the registry lives.
	ref<PlainObjectList>& enumerationSlot(const void* table) { return enumerations_[table]; }

	// Every interface in registration order, the nameless root first.
	const std::vector<std::unique_ptr<ObjectInterface>>& all() const { return owned_; }

private:
	friend class ObjectInterface;
	// Enters a named interface in the name maps; a second one of a name is a fault.
	void enterName(ObjectInterface* iface);

	std::vector<std::unique_ptr<ObjectInterface>> owned_;
	std::map<std::string, ObjectInterface*> typeToIface_;
	std::map<std::string, ObjectInterface*> strippedTypeToIface_;
	const ObjectInterface* byIndex_[kTypeCount] = {};
	std::map<const void*, ref<PlainObjectList>> enumerations_;
};

// The interface of a schema type in the registry now in force.
inline const ObjectInterface* typeInterface(TypeIndex index) { return ObjectBase::current()->at(index); }

// Declares a schema class's getInterface.
#define WDX_OBJECT_TYPE(Index)                                                                                         \
	const ObjectInterface* getInterface() const override { return typeInterface(TypeIndex::Index); }
