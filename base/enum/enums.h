// The enumerations of the schema: fixed tables of numbers and texts, each
// turned once per registry into an object list of small objects (id = value,
// name = text) that selection convertors choose from.
#pragma once

#include <cstdint>

class PlainObjectList;

enum class EnumId {
	ServiceStatusEnum,
	DeviceStatusEnum,
	FileTypeEnum,
	ToolTypeEnum,
	NameLookupEnum,
	MacLookupEnum,
	ShapeEnum,
	RuleActionEnum,
	NamePreferenceEnum,
	DiscoverModeEnum,
	RemoteActionTypeEnum,
	PaneBehaviorEnum,
	MasteringTypeEnum,
	LogicTypeEnum,
	LineStyleEnum,
	ItemTypeEnum,
	ElementTypeEnum,
	DepStyleEnum,
	DataSourceTypeEnum,
	CryptMethodEnum,
	CompareMethodEnum,
	AuthMethodEnum,
	SnmpVersionEnum,
	SnmpSecurityEnum,
	SnmpOidTypeEnum,
	SnmpTypeEnum,
};

// The enumeration in the registry now in force (built on first use, the same
// object on every later call while the registry lives).
PlainObjectList* enumeration(EnumId id);
