// Package and system version numbers: the 32-bit packed form
// (major.minor.kind.number) and its text ("6.41", "6.41.2", "6.41beta3").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zt {

// The release-kind byte (bits 15-8) of a packed version.
enum class ReleaseKind : uint8_t {
	Alpha = 'a',
	Beta = 'b',
	Candidate = 'c',
	Final = 'f',
};

// Bits 31-24 major, 23-16 minor, 15-8 release kind, 7-0 number.
constexpr uint32_t makeVersion(uint8_t major, uint8_t minor, ReleaseKind kind, uint8_t number)
{
	return uint32_t(major) << 24 | uint32_t(minor) << 16 | uint32_t(kind) << 8 | number;
}

// "6.41" (final, number 0), "6.41.2" (final), "6.41alpha2", "6.41beta3",
// "6.41rc1". A kind byte that is none of a/b/c/f is printed as a final
// release, so that a version from a newer or damaged package still shows its
// numbers rather than nothing.
std::string version2string(uint32_t version);

// The inverse of version2string for the forms above; 0 for anything else
// (empty, extra characters, a number above 255, a missing number after
// "alpha"/"beta"/"rc"). Every valid version has a nonzero kind byte, so 0 is
// never a real one. Each number is one to three decimal digits; "6.41.0"
// reads as "6.41".
uint32_t string2version(std::string_view text);

}  // namespace zt
