// Stored rows and client commands are loaded into objects of every type: any
// message must load without a crash, and whatever loads must save, print
// through every field's convertor and load again to the same values. A row
// read straight from its bytes (the store's way) must get the verdict parse
// gives those bytes and, when they parse, fill the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/object/interface.h"
#include "base/schema/common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Common* common = new Common;  // one registry for the whole run
	const std::string_view bytes(reinterpret_cast<const char*>(data), size);
	zt::message m;
	const zt::ParseError verdict = m.parse(bytes);
	for (const auto& iface : common->registry().all()) {
		for (uint32_t mask : {MASK_STORE, MASK_STORE | MASK_READ}) {
			ref<BaseObject> fromBytes(iface->create());
			if (fromBytes->loadFlat(bytes, mask) != verdict)
				std::abort();
			if (verdict != zt::ParseError::None)
				continue;
			ref<BaseObject> parsed(iface->create());
			parsed->load(m, mask);
			zt::message a, b;
			parsed->save(a, 0xffffffffu);
			fromBytes->save(b, 0xffffffffu);
			if (a.flatten() != b.flatten())
				std::abort();
		}
	}
	if (verdict != zt::ParseError::None)
		return 0;
	for (const auto& iface : common->registry().all()) {
		ref<BaseObject> object(iface->create());
		object->load(m, MASK_STORE | MASK_READ);
		zt::message saved;
		object->save(saved, MASK_STORE | MASK_READ);
		for (const auto& p : iface->properties())
			(void)p->text(object.get());
		ref<BaseObject> again(iface->create());
		again->load(saved, MASK_STORE | MASK_READ);
		for (const auto& p : iface->properties())
			if (p->kind != MsgKind::None && !p->equal(object.get(), again.get()) && p->type != PROP_NONE &&
				p->type != PROP_OBJECT && p->type != PROP_OBJECT_LIST)
				std::abort();
	}
	return 0;
}
