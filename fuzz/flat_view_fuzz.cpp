// Frames from any local client, as the broker reads them: the checking
// reader must give every input the verdict parse gives it, and a frame it
// accepts must come out of the splice with exactly the bytes of the parsed
// message with the broker's stamps merged in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/courier/flat_view.h"
#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"

namespace {

void check(bool ok, const char* what)
{
	if (!ok) {
		std::fprintf(stderr, "flat_view_fuzz: %s\n", what);
		std::abort();
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view input(reinterpret_cast<const char*>(data), size);
	zt::message m;
	zt::FlatView view;
	zt::ParseError verdict = view.open(input);
	check(verdict == m.parse(input), "the flat view and parse disagree on the input");
	if (verdict != zt::ParseError::None)
		return 0;
	check(view.getU32Array(zt::SYS_TO) == m.get<std::vector<uint32_t>>(zt::SYS_TO), "SYS_TO reads differently");
	check(view.getU32(zt::BUS_VIA) == m.get<uint32_t>(zt::BUS_VIA), "BUS_VIA reads differently");
	check(view.getBool(zt::SYS_WANTS_REPLY) == m.get<bool>(zt::SYS_WANTS_REPLY), "SYS_WANTS_REPLY reads differently");

	zt::message stamps;
	stamps.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
	stamps.insert(zt::SYS_USER, std::string("nobody"));
	stamps.insert(zt::SYS_PERMISSIONS, 64u);
	std::string stampsFlat = stamps.flatten();
	zt::FlatView over;
	check(over.open(stampsFlat) == zt::ParseError::None, "the stamps do not read");
	std::string spliced;
	zt::appendSplicedFrame(spliced, view, over, {zt::BUS_VIA});
	m.remove(zt::BUS_VIA);
	m.merge(stamps);
	std::string want;
	zt::appendFrame(want, m);
	check(spliced == want, "the spliced frame differs from the merged message");
	return 0;
}
