#include "kidcontrol/kid_page.h"

#include "kidcontrol/kid_query.h"
#include "platform/bedrock/markup_escape.h"
#include "platform/courier/keys.h"

namespace kidcontrol {

namespace {

// The user's name as the router's own page writes it: backslashes as
// references too, and its bytes as they are (the template sets the page's
// character set).
constexpr zt::MarkupEscaping kPageText{.backslash = true, .replaceUnreadable = false};

const char* statusWord(const zt::message& reply)
{
	if (reply.get<bool>(KID_PAUSED))
		return "paused";
	if (reply.get<bool>(KID_BLOCKED))
		return "blocked";
	if (reply.get<bool>(KID_LIMITED))
		return "limited";
	return "active";
}

void writeSecondsLeft(const zt::message& reply, int32_t uptime, std::ostream& out)
{
	uint32_t end = reply.get<uint32_t>(reply.get<bool>(KID_PAUSED) ? KID_PAUSE_END : KID_TIME_LEFT);
	if (end == 0) {
		out << "'forever'";
		return;
	}
	// Both sit on the router's uptime clock; the difference is read signed,
	// so an end already behind it comes out negative.
	auto left = int32_t(end - uint32_t(uptime));
	if (left < 0)
		out << "'unknown'";
	else
		out << left;
}

}  // namespace

void renderKidPage(const zt::message& reply, std::string_view text, int32_t uptime, std::ostream& out)
{
	while (!text.empty()) {
		size_t percent = text.find('%');
		out << text.substr(0, percent);
		if (percent == std::string_view::npos)
			return;
		// What follows the '%': a placeholder's name with its closing '%'.
		std::string_view rest = text.substr(percent + 1);
		auto take = [&](std::string_view placeholder) {
			if (rest.substr(0, placeholder.size()) != placeholder)
				return false;
			text = rest.substr(placeholder.size());
			return true;
		};
		if (take("%"))
			out << '%';
		else if (take("name%"))
			// The name is the user's own choice and lands in HTML.
			out << zt::escapeMarkup(reply.get<std::string>(zt::OBJ_NAME), kPageText);
		else if (take("status%"))
			out << statusWord(reply);
		else if (take("secs_left%"))
			writeSecondsLeft(reply, uptime, out);
		else
			text = rest;
	}
}

}  // namespace kidcontrol
