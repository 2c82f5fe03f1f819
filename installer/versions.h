// The text of a package version as the installer prints it in its messages
// (major.minor, the patch level of a final release, or the word of an alpha,
// beta or release candidate with its number).
#pragma once

#include <cstdint>
#include <string>

namespace installer {

using PackageVersion = uint32_t;  // major 31-24, minor 23-16, kind character 15-8, number 7-0

// "6.46.9", "3.22", "7.1beta4", "2.9rc7"; a kind byte without a name shows no
// word, so 0xFFFFFFFF reads "255.255255".
std::string formatVersion(PackageVersion version);

}  // namespace installer
