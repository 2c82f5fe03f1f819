// The package list of "--show": one row per installed package.
#include "installer/installer.h"

#include <ctime>
#include <iomanip>
#include <iostream>

namespace installer {

namespace {

// Formats in UTC, so the device's time zone does not shift the listing; a time that cannot be
// converted gives an empty string and leaves the column blank.
std::string builtText(uint32_t buildTime)
{
	std::time_t when = std::time_t(buildTime);
	std::tm utc{};
	char text[64];
	if (!::gmtime_r(&when, &utc) || std::strftime(text, sizeof text, "%b/%d/%Y %H:%M:%S", &utc) == 0)
		return "";
	return text;
}

}  // namespace

void Installer::listPackages()
{
	std::ostream& out = std::cout;
	out << std::left << std::setw(16) << "Name"
		<< "    " << std::setw(13) << "Version"
		<< " " << std::setw(20) << "Built" << std::setw(40) << "Note"
		<< "\n"
		<< std::string(94, '-') << "\n";
	for (const auto& p : installed) {
		// The space, the X of a disabled package and the two characters for a bundle member fill
		// the four blanks the header leaves after "Name".
		out << std::setw(16) << p->name << " " << (p->disabled ? "X" : " ") << (p->bundleRef.name.empty() ? "  " : "B ")
			<< std::setw(13) << formatVersion(p->version) << " " << std::setw(20) << builtText(p->buildTime) << " "
			<< std::setw(40) << p->note << "\n";
	}
	out.flush();
}

}  // namespace installer
