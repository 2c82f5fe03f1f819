// Small text helpers the engine's tests share.
#pragma once

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

namespace ovk::test {

// depth nested elements "e", opened and closed.
inline std::string nestedElements(int depth)
{
	std::string text;
	for (int i = 0; i < depth; ++i)
		text += "<e>";
	for (int i = 0; i < depth; ++i)
		text += "</e>";
	return text;
}

// The values of the header fields of that name (compared without case), in order.
inline std::vector<std::string> headerValues(const std::vector<std::pair<std::string, std::string>>& fields,
	const std::string& name)
{
	std::vector<std::string> values;
	for (const auto& [field, value] : fields)
		if (strcasecmp(field.c_str(), name.c_str()) == 0)
			values.push_back(value);
	return values;
}

}  // namespace ovk::test
