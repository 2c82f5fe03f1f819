/*
 * Tests names as plain text, without touching the file system. Paths are split at '/' by hand,
 * with the end of the string closing the last component.
 */
#include "installer/confined_names.h"

namespace installer {

namespace {

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as below 0x20.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

bool isSafePackageName(std::string_view name)
{
	if (name.empty() || name[0] == '.')
		return false;
	for (char c : name)
		if (c == '/' || isControl(c))
			return false;
	return true;
}

bool hasParentComponent(std::string_view path)
{
	size_t start = 0;
	while (start <= path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string_view::npos)
			end = path.size();
		if (path.substr(start, end - start) == "..")
			return true;
		start = end + 1;
	}
	return false;
}

bool isSafeEntryName(std::string_view name)
{
	bool hasComponent = false;
	size_t start = 0;
	while (start <= name.size()) {
		size_t end = name.find('/', start);
		if (end == std::string_view::npos)
			end = name.size();
		std::string_view component = name.substr(start, end - start);
		if (component == "." || component == "..")
			return false;
		for (char c : component)
			if (isControl(c) || c == ' ')
				return false;
		// Empty components are let through but do not count: "/a//b" passes, while "" and "//" are
		// refused.
		hasComponent = hasComponent || !component.empty();
		start = end + 1;
	}
	return hasComponent;
}

std::string printableName(std::string_view name)
{
	std::string text(name);
	for (char& c : text)
		if (isControl(c))
			c = '?';
	return text;
}

}  // namespace installer
