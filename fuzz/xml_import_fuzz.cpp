// XML exports of older versions come from users: any bytes must read without
// a crash or a hang, every object node must carry its element's tag, and its
// field texts must set fields of the type it names (or of a legacy record)
// without harm.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "base/object/registry.h"
#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "server/xmlimport/legacy_types.h"
#include "server/xmlimport/xml_reader.h"
#include "server/xmlimport/xml_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Common* common = [] {
		zt::setLogSink([](zt::LogLevel, const std::vector<uint32_t>&, const std::string&) {});
		auto* c = new Common;  // one registry for the whole run
		registerLegacyTypes(c->registry());
		return c;
	}();
	const ObjectInterface* fallback = common->registry().byName("Legacy Data Source");
	ref<XmlReader> reader(
		new XmlReader(std::make_unique<std::istringstream>(std::string(reinterpret_cast<const char*>(data), size))));
	ref<XmlNode> node;
	while (reader->next(node)) {
		auto tag = node->findAttribute(kStrippedTypeAttribute);
		if (!tag)
			std::abort();
		const ObjectInterface* type = common->registry().byStrippedName(*tag);
		// File contents would be written to disk: not here.
		if (!type || type->name() == "File" || type->name().empty())
			type = fallback;
		ref<BaseObject> object(type->create());
		parseXmlValue(*type, object.get(), *node);
		for (const auto& p : type->properties())
			(void)p->text(object.get());
	}
	if (!reader->isDone() && reader->errorText().empty())
		std::abort();  // next() stopped without reaching the end or an error
	return 0;
}
