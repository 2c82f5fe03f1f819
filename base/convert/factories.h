// The convertors of the schema, made by name. Each returns a new convertor
// with reference count 0: the holder (a property, a list convertor) retains it.
#pragma once

#include <cstdint>

#include "base/object/convertor.h"

class PlainObjectList;
class BaseObject;

// --- scalars ---
IConvertor* newNumberConvertor(uint32_t base = 10, uint32_t minimum = 0, uint32_t maximum = 0xffffffff,
	uint32_t emptyValue = 0);
IConvertor* newNumber64Convertor();
IConvertor* newFloatConvertor();                    // double
IConvertor* newFixedPointConvertor(int32_t scale);  // int32 holding value x scale
// The texts are not copied: pass literals.
IConvertor* newBoolConvertor(const char* trueText = "yes", const char* falseText = "no");
IConvertor* newTextConvertor(uint32_t minimumLength = 0, uint32_t maximumLength = 0xffffffff);
IConvertor* newSingleLineTextConvertor();
IConvertor* newRawConvertor();
IConvertor* newIdConvertor();
IConvertor* newColorConvertor();
// Codes PROP_OBJECT and PROP_OBJECT_LIST: the dump of the held object(s).
IConvertor* newObjectDumpConvertor(bool list);

// --- lists and selections ---
class ListAdapter;
ListAdapter* newU32ListAdapter();
ListAdapter* newNumber64ListAdapter();
ListAdapter* newRangeListAdapter();
ListAdapter* newStringListAdapter();
ListAdapter* newMacListAdapter();
// Separator "\r\n" with column, ", " without; firstOnly shows the first element only.
IConvertor* newListConvertor(ListAdapter* adapter, IConvertor* element, bool column = false, bool firstOnly = false);
// The value is an entry's id, the text its name, over any object list.
IConvertor* newSelectionConvertor(PlainObjectList* source);

// --- times, sizes, rates ---
IConvertor* newDateConvertor();
IConvertor* newIntervalConvertor(uint32_t unit = 1);
IConvertor* newAgeConvertor();
IConvertor* newTimeTicksConvertor();
IConvertor* newBitrateConvertor();

// --- addresses, OIDs, SNMP values ---
IConvertor* newIpConvertor();
IConvertor* newNetworkConvertor();
IConvertor* newIpRangeConvertor(bool acceptSingle = true, bool acceptNetwork = true);
IConvertor* newIpv6Convertor();
IConvertor* newMacConvertor();
IConvertor* newPhysAddrConvertor();
IConvertor* newSnmpOidConvertor(PlainObjectList* mibNodes = nullptr);
IConvertor* newMibValueConvertor(BaseObject* mibNode);
