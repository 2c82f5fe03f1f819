// The registration of each schema type: one function per type (or family),
// called by Common in the fixed registration sequence. Each constructs the
// type's interface in the registry, with its number from typeNumberOf, and
// adds its own fields in table order.
#pragma once

#include "base/object/registry.h"
#include "base/schema/type_numbers.h"

class FilesFolder;

void registerRootTypes(ObjectBase& reg);  // the nameless root, "Base Object", "Object List"

// configuration, files, tools, notes, history, versions, log entries
void registerHistoryAction(ObjectBase& reg);
void registerServerConfiguration(ObjectBase& reg);
void registerLogEntry(ObjectBase& reg);
void registerNote(ObjectBase& reg);
void registerFile(ObjectBase& reg, const FilesFolder& folder);  // its "data" field writes there
void registerVersion(ObjectBase& reg);
void registerTool(ObjectBase& reg);

// devices, groups, types, networks, services, probes, agents
void registerAgent(ObjectBase& reg);
void registerDevice(ObjectBase& reg);
void registerDeviceGroup(ObjectBase& reg);
void registerDeviceType(ObjectBase& reg);
void registerNetwork(ObjectBase& reg);
void registerService(ObjectBase& reg);
void registerProbe(ObjectBase& reg);

// notifications, remote actions, functions, SNMP profiles, rules, MIBs, address lists, MAC mappings
void registerSnmpProfile(ObjectBase& reg);
void registerSyslogRule(ObjectBase& reg);
void registerSnmpTrapRule(ObjectBase& reg);
void registerNotification(ObjectBase& reg);
void registerRemoteAction(ObjectBase& reg);
void registerMibNode(ObjectBase& reg);
void registerMibModule(ObjectBase& reg);
void registerAddressListEntry(ObjectBase& reg);
void registerAddressList(ObjectBase& reg);
void registerFunction(ObjectBase& reg);
void registerMacMapping(ObjectBase& reg);

// network maps, elements, links, panels, charts, data sources, discovery
void registerPanelElement(ObjectBase& reg);
void registerPanel(ObjectBase& reg);
void registerLink(ObjectBase& reg);
void registerLinkType(ObjectBase& reg);
void registerNetworkMapElement(ObjectBase& reg);
void registerNetworkMap(ObjectBase& reg);
void registerDiscoverInfo(ObjectBase& reg);
void registerDataSource(ObjectBase& reg);
void registerChartLine(ObjectBase& reg);
void registerChart(ObjectBase& reg);

// the SNMP table objects ("Snmp Object" and its 11 kinds, in sequence)
void registerSnmpTypes(ObjectBase& reg);
// the router objects ("Talmor Object" and its 13 kinds, in sequence)
void registerTalmorTypes(ObjectBase& reg);
