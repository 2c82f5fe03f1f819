/*
 * Builds the type registry, registers the schema into it and publishes the result as the current
 * set-up. The sequence matters: a type looks up its parent in the registry as it is registered, so
 * the parent must come before it.
 */
#include "base/schema/common.h"

#include "base/schema/registration.h"
#include "base/schema/rule_types.h"

namespace {
Common* currentCommon = nullptr;
}

Common::Common()
	: registry_(std::make_unique<ObjectBase>()),
	  fieldFilters_(new FieldFilterCache(0, [](const FieldFilter::Key& k) { return new FieldFilter(k); }))
{
	currentCommon = this;
	ObjectBase& reg = *registry_;
	registerRootTypes(reg);
	registerHistoryAction(reg);
	registerServerConfiguration(reg);
	registerSnmpProfile(reg);
	registerAgent(reg);
	registerSyslogRule(reg);
	registerSnmpTrapRule(reg);
	registerDevice(reg);
	registerDeviceGroup(reg);
	registerDeviceType(reg);
	registerNetwork(reg);
	registerService(reg);
	registerProbe(reg);
	registerNotification(reg);
	registerRemoteAction(reg);
	registerLogEntry(reg);
	registerPanelElement(reg);
	registerPanel(reg);
	registerNote(reg);
	registerLink(reg);
	registerLinkType(reg);
	registerNetworkMapElement(reg);
	registerNetworkMap(reg);
	registerDiscoverInfo(reg);
	registerFile(reg, filesFolder_);
	registerVersion(reg);
	registerTool(reg);
	registerSnmpTypes(reg);
	registerMibNode(reg);
	registerMibModule(reg);
	registerAddressListEntry(reg);
	registerAddressList(reg);
	registerDataSource(reg);
	registerChartLine(reg);
	registerChart(reg);
	registerFunction(reg);
	registerMacMapping(reg);
	registerTalmorTypes(reg);
	defaultSnmpProfile_ = new SnmpProfile;
}

Common::~Common()
{
	// The profile and the filters are let go while the registry still exists, and currentCommon is
	// cleared last, so current() answers throughout the teardown.
	defaultSnmpProfile_.reset();
	fieldFilters_.reset();
	registry_.reset();
	currentCommon = nullptr;
}

Common* Common::current() { return currentCommon; }
