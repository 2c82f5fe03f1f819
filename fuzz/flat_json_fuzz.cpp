// Frames as ztc receives them, printed from their bytes: the printer must
// give every input the verdict parse gives it, write nothing for one it
// refuses, and for one it accepts write exactly the text the message's own
// writer gives, the page's items line by line included.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/courier/flat_json.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "platform/courier/message_json.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "flat_json_fuzz: %s\n", what);
		std::abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view input(reinterpret_cast<const char*>(data), size);
	zt::message m;
	std::string text;
	zt::ParseError verdict = zt::appendJsonFromFlat(text, input);
	check(verdict == m.parse(input), "the printer and parse disagree on the input");
	if (verdict != zt::ParseError::None) {
		check(text.empty(), "a refused frame left text behind");
		return 0;
	}
	check(text == zt::toJson(m), "the printed text differs from the message's");

	zt::FlatView view;
	check(view.open(input) == zt::ParseError::None, "the view refuses what the printer took");
	const zt::FlatView::Field* items = view.find(zt::OBJ_ITEMS);
	if (!items || items->kind != zt::FieldKind::MessageArray)
		return 0;
	zt::JsonLines lines;
	lines.append(*items);
	std::string want;
	for (const zt::message& item : m.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		want += zt::toJson(item) + "\n";
	check(lines.text() == want, "the page's lines differ from its items'");
	return 0;
}
