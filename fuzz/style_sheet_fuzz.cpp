// Style-sheet XML from outside: any text gives a sheet or null, never a
// crash, and every style of it answers lookups without looping.
#include <cstddef>
#include <cstdint>
#include <string>

#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/style_sheet_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	ovk::Reference<ovk::StyleSheet> sheet = ovk::StyleSheetLoader::parseString(text);
	if (!sheet)
		return 0;
	ovk::Reference<ovk::Row> row = new ovk::Row();
	for (const char* name : {"", "a", "b", "Self"})
		if (ovk::Style* style = sheet->getStyle(row.get(), name))
			for (int index = 0; index < ovk::kPropertyCount; ++index)
				style->getProperty(index);
	return 0;
}
