// The number of each schema type: the second element of its map's path
// ([SERVER_NUMBER, number]), and what stored rows and clients name the type
// by. Written here once; registration gives each type its number from here,
// and code that finds a map by its type reads it from here too.
#pragma once

#include <cstdint>

#include "base/object/registry.h"

// NO_TYPE_NUMBER for the abstract types and the router's objects, which have
// no map. Every type has its row: a new one fails to compile until it has.
constexpr uint32_t typeNumberOf(TypeIndex type)
{
	switch (type) {
	case TypeIndex::ObjectList:
		return 1;
	case TypeIndex::HistoryAction:
		return 2;
	case TypeIndex::ServerConfiguration:
		return 3;
	case TypeIndex::Tool:
		return 4;
	case TypeIndex::File:
		return 5;
	case TypeIndex::Version:
		return 6;
	case TypeIndex::Note:
		return 9;
	case TypeIndex::NetworkMap:
		return 10;
	case TypeIndex::DiscoverInfo:
		return 11;
	case TypeIndex::Probe:
		return 13;
	case TypeIndex::DeviceType:
		return 14;
	case TypeIndex::Device:
		return 15;
	case TypeIndex::Network:
		return 16;
	case TypeIndex::Service:
		return 17;
	case TypeIndex::RemoteAction:
		return 19;
	case TypeIndex::Notification:
		return 24;
	case TypeIndex::SnmpInterface:
		return 27;
	case TypeIndex::SnmpIp:
		return 28;
	case TypeIndex::SnmpRoute:
		return 29;
	case TypeIndex::SnmpArp:
		return 30;
	case TypeIndex::Link:
		return 31;
	case TypeIndex::SnmpBridgeFdbEntry:
		return 32;
	case TypeIndex::AddressList:
		return 33;
	case TypeIndex::LinkType:
		return 34;
	case TypeIndex::SnmpStorage:
		return 35;
	case TypeIndex::SnmpCpu:
		return 36;
	case TypeIndex::SnmpWirelessStation:
		return 37;
	case TypeIndex::SnmpRegistrationTableEntry:
		return 38;
	case TypeIndex::SnmpQueue:
		return 39;
	case TypeIndex::DataSource:
		return 41;
	case TypeIndex::Chart:
		return 42;
	case TypeIndex::DeviceGroup:
		return 49;
	case TypeIndex::MibNode:
		return 53;
	case TypeIndex::MibModule:
		return 54;
	case TypeIndex::Function:
		return 57;
	case TypeIndex::SnmpProfile:
		return 58;
	case TypeIndex::Panel:
		return 59;
	case TypeIndex::Agent:
		return 60;
	case TypeIndex::MacMapping:
		return 62;
	case TypeIndex::SnmpDhcpLease:
		return 63;
	case TypeIndex::SyslogRule:
		return 67;
	case TypeIndex::SnmpTrapRule:
		return 68;
	case TypeIndex::LogEntry:
		return 73;
	case TypeIndex::NetworkMapElement:
		return 74;
	case TypeIndex::ChartLine:
		return 75;
	case TypeIndex::AddressListEntry:
		return 76;
	case TypeIndex::PanelElement:
		return 77;
	case TypeIndex::Root:
	case TypeIndex::BaseObject:
	case TypeIndex::SnmpObject:
	case TypeIndex::TalmorObject:
	case TypeIndex::TalmorFile:
	case TypeIndex::TalmorPackage:
	case TypeIndex::TalmorInterface:
	case TypeIndex::TalmorTraffic:
	case TypeIndex::TalmorIp:
	case TypeIndex::TalmorResources:
	case TypeIndex::TalmorTorch:
	case TypeIndex::TalmorNeighbor:
	case TypeIndex::TalmorWirelessRegistration:
	case TypeIndex::TalmorSimpleQueue:
	case TypeIndex::TalmorArp:
	case TypeIndex::TalmorRoute:
	case TypeIndex::TalmorDhcpLease:
	case TypeIndex::Count:
		break;
	}
	return NO_TYPE_NUMBER;
}
