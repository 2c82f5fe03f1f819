// Process-wide constants of the server that exist before main runs: the
// sysName OID, the two log streams and the default font records of maps
// and the configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier/lstream.h"

// sysName.0 of SNMPv2-MIB.
extern const std::vector<uint32_t> sysNameOid;

// The server's log streams (main thread only).
zt::lstream& eventsLog();    // topics 69, 36: start, stop, "log to events"
zt::lstream& warningsLog();  // topics 69, 4: database failures and warnings

// A font record in the 60-byte LOGFONTA layout, little-endian.
struct FontRecord {
	int32_t height = 0;
	int32_t width = 0;
	int32_t escapement = 0;
	int32_t orientation = 0;
	int32_t weight = 400;
	uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 1;
	uint8_t outPrecision = 0, clipPrecision = 0, quality = 0, pitchAndFamily = 0;
	std::array<char, 32> faceName{};
	// The 60 bytes as stored in a field.
	std::string bytes() const;
};
static_assert(sizeof(FontRecord) == 60, "LOGFONTA layout");

extern const FontRecord defaultFontMono9;
extern const FontRecord defaultFontSans9;
extern const FontRecord defaultFontSans11;
