#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talmord {

// The texts one after the other, `between` between each two: a header's
// list of addresses, a refusal's list of servers.
inline std::string joined(const std::vector<std::string>& texts, std::string_view between)
{
	std::string out;
	for (const std::string& t : texts) {
		if (!out.empty())
			out += between;
		out += t;
	}
	return out;
}

}  // namespace talmord
