// Client messages from browsers: any body gives a tree or null within the
// nesting cap, never a crash, and the tree writes itself out in both forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "webtoolkit/engine/xml_text.h"
#include "webtoolkit/engine/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	ovk::Reference<ovk::XMLParser> parser = new ovk::XMLParser();
	parser->parse(reinterpret_cast<const char*>(data), static_cast<int>(size));
	if (ovk::XMLNode* root = parser->get()) {
		ovk::renderXml(*root, true);
		ovk::dumpXml(*root);
	}
	std::string text(reinterpret_cast<const char*>(data), size);
	ovk::prepareXml(text);
	return 0;
}
