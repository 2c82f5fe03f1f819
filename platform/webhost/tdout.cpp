/*
 * Splits a servlet's debug text at its line feeds and logs each line as a record of its own.
 */
#include "platform/webhost/tdout.h"

#include "platform/courier/lstream.h"

#include <string_view>

std::atomic<bool> tdoutEnabled{false};
std::atomic<bool> tdoutSwitch{true};

bool tdoutIsOn() { return tdoutEnabled && tdoutSwitch; }

void tdoutWrite(const std::string& text)
{
	if (!tdoutIsOn() || text.empty())
		return;
	std::string_view rest = text;
	// "a\nb\n" gives the records "a" and "b"; with the last line feed kept, an empty third would
	// follow.
	if (!rest.empty() && rest.back() == '\n')
		rest.remove_suffix(1);
	while (true) {
		size_t end = rest.find('\n');
		zt::logDebug({}, std::string(rest.substr(0, end)));
		if (end == std::string_view::npos)
			break;
		rest.remove_prefix(end + 1);
	}
}
