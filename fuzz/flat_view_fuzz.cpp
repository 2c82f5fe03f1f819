// Frames from any local client, as the broker reads them: the checking
// reader must give every input the verdict parse gives it, and a frame it
// accepts must come out of the splice with exactly the bytes of the parsed
// message with the broker's stamps merged in. A request answered in place
// (the probe agent's) must read its route and its fields as the parsed
// message gives them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/courier/flat_view.h"
#include "platform/courier/frame.h"
#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "platform/courier/reply_route.h"
#include "probeagent/request_text.h"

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
	check(view.getBool(zt::SYS_IS_REPLY) == m.get<bool>(zt::SYS_IS_REPLY), "SYS_IS_REPLY reads differently");
	check(view.getU32(zt::SYS_COMMAND) == m.get<uint32_t>(zt::SYS_COMMAND), "SYS_COMMAND reads differently");
	check(view.getU32(zt::SYS_PERMISSIONS, zt::PERM_ALL) == m.get<uint32_t>(zt::SYS_PERMISSIONS, zt::PERM_ALL),
		"SYS_PERMISSIONS reads differently");

	zt::ReplyRoute flatRoute = zt::ReplyRoute::of(view), route = zt::ReplyRoute::of(m);
	check(flatRoute.to == route.to && flatRoute.requestId == route.requestId && flatRoute.command == route.command &&
			flatRoute.via == route.via && flatRoute.wanted == route.wanted,
		"the reply route reads differently");
	probeagent::AgentFields flatFields(view), fields(m);
	for (uint32_t key = 0; key <= probeagent::AGENT_PAYLOAD; key++)
		check(flatFields.text(key) == fields.text(key) && flatFields.number(key, 7) == fields.number(key, 7) &&
				flatFields.flag(key) == fields.flag(key) && flatFields.addressBe(key) == fields.addressBe(key),
			"an agent field reads differently");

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
	// The same made where the frame was read, with room for it.
	std::string frame;
	frame.reserve(want.size() + size);
	frame.append(zt::kFramePrefixBytes, '\0');
	frame.append(reinterpret_cast<const char*>(data), size);
	zt::FlatView inFrame;
	check(inFrame.open(std::string_view(frame).substr(zt::kFramePrefixBytes)) == zt::ParseError::None,
		"the frame does not read as its bytes did");
	check(zt::spliceFrameInPlace(frame, inFrame, over, {zt::BUS_VIA}) && frame == want,
		"the frame spliced in place differs from the merged message");
	return 0;
}
