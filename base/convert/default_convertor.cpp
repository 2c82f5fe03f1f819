// The convertor each field type code gets when its registration names none.
#include "base/convert/factories.h"
#include "base/object/convertor.h"
#include "base/object/values.h"

// Each call builds a new convertor, so two fields of the same type never share one. The result is
// null for PROP_NONE and for a code without a case here, so a caller has to test it before use.
IConvertor* defaultConvertor(uint32_t typeCode)
{
	switch (typeCode) {
	case PROP_BOOL:
		return newBoolConvertor("yes", "no");
	case PROP_U32:
		return newNumberConvertor();
	case PROP_U64:
		return newNumber64Convertor();
	case PROP_STRING:
		return newTextConvertor();
	case PROP_RAW:
		return newRawConvertor();
	case PROP_U32_LIST:
		// The adapter has to fit the field's storage and the element convertor the adapter's
		// elements: here both work on uint32_t.
		return newListConvertor(newU32ListAdapter(), newNumberConvertor());
	case PROP_U64_LIST:
		return newListConvertor(newNumber64ListAdapter(), newNumber64Convertor());
	case PROP_STRING_LIST:
		return newListConvertor(newStringListAdapter(), newTextConvertor());
	case PROP_ID:
		return newIdConvertor();
	case PROP_COLOR:
		return newColorConvertor();
	case PROP_DATE:
		return newDateConvertor();
	case PROP_IP:
		return newIpConvertor();
	case PROP_IP_RANGE:
		return newIpRangeConvertor(true, true);
	case PROP_IP_LIST:
		// Addresses are stored as u32 too, so only the element convertor differs from
		// PROP_U32_LIST.
		return newListConvertor(newU32ListAdapter(), newIpConvertor());
	case PROP_OBJECT:
		return newObjectDumpConvertor(false);
	case PROP_OBJECT_LIST:
		return newObjectDumpConvertor(true);
	case PROP_IP6:
		return newIpv6Convertor();
	default:
		return nullptr;  // PROP_NONE: the registrant brings its own
	}
}
