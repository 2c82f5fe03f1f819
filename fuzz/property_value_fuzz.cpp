// The property value readers on input from outside: the first byte picks a
// property index, the rest is read both as a "property" element and as the
// text the parsers of browser values take.
#include <cstddef>
#include <cstdint>
#include <string>

#include "webtoolkit/core/layout_data.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/core/property_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	int index = data[0] % ovk::kPropertyCount;
	std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

	ovk::Reference<ovk::XMLNode> element = ovk::parseXml(text);
	if (ovk::PeerValueFunc reader = ovk::getPropertyPeerValueFunc(index, "Component"))
		ovk::Reference<ovk::OVKObject> value = reader(element.get());
	ovk::Reference<ovk::LayoutData> layout = ovk::LayoutData::createFromXML(element.get());

	ovk::Reference<ovk::Color> color = ovk::ColorPeer::toColor(text);
	ovk::Reference<ovk::Extent> extent = ovk::ExtentPeer::toExtent(text);
	ovk::Reference<ovk::Extent> strict = ovk::Extent::toExtent(text);
	ovk::Reference<ovk::Insets> insets = ovk::InsetsPeer::toInsets(text);
	if (insets)
		insets->cssVal();
	if (extent && strict)
		ovk::Reference<ovk::Extent> sum = ovk::Extent::add(extent.get(), strict.get());
	return 0;
}
