// Process-wide constants of the server that exist before main runs: the id
// links of mirrored router handlers, the sysName OID, the three log streams
// and the default font records of maps and the configuration.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/courier/lstream.h"

// One id link: ids found under idKey in objects of mirroredPath refer to
// objects of referencedPath. The top five bits of idKey give the value's kind
// (see kTalLink*), the low 27 bits the message key; innerKey is used only by
// kTalLinkNestedIds.
struct TalHandlerLink {
	std::vector<uint32_t> mirroredPath;
	std::vector<uint32_t> referencedPath;
	uint32_t idKey;
	uint32_t innerKey;
};

constexpr uint32_t kTalLinkKeyMask = 0x07ffffff;
constexpr uint32_t kTalLinkKindMask = 0xf8000000;
constexpr uint32_t kTalLinkSingleId = 0x08000000;
constexpr uint32_t kTalLinkIdArray = 0x88000000;
constexpr uint32_t kTalLinkNestedIds = 0xa8000000;

extern const std::vector<TalHandlerLink> talHandlerLinks;
// The rows of talHandlerLinks whose mirrored path is path, in table order.
std::vector<TalHandlerLink> talLinksOf(const std::vector<uint32_t>& path);

// sysName.0 of SNMPv2-MIB.
extern const std::vector<uint32_t> sysNameOid;

// The server's log streams (main thread only).
zt::lstream& eventsLog();    // topics 69, 36: start, stop, "log to events"
zt::lstream& changesLog();   // topics 69, 1: the change log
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
