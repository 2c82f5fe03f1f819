// A bus path as the link's log lines show it: "[20, 1]".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::string pathList(const std::vector<uint32_t>& path)
{
	std::string text = "[";
	for (size_t i = 0; i < path.size(); i++)
		text += (i ? ", " : "") + std::to_string(path[i]);
	return text + "]";
}
