// The text of a package version as the installer prints it in its messages
// (major.minor, the patch level of a final release, or the word of an alpha,
// beta or release candidate with its number), and back.
#pragma once

#include <cstdint>
#include <string>

namespace installer {

using PackageVersion = uint32_t;  // major 31-24, minor 23-16, kind character 15-8, number 7-0

// "6.46.9", "3.22", "7.1beta4", "2.9rc7"; a kind byte without a name shows no
// word, so 0xFFFFFFFF reads "255.255255".
std::string formatVersion(PackageVersion version);

// The version a text as formatVersion writes it stands for: "1.0" and "3.22"
// final releases, "6.46.9" with its patch level, "7.1beta4", "1.2alpha",
// "2.9rc7". False for any other text.
bool parseVersion(const std::string& text, PackageVersion& version);

}  // namespace installer
