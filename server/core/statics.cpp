// The server's process-wide constants (see statics.h).
#include "server/core/statics.h"

#include <cstring>

// Builds the constants during static initialization and each log stream on its first call, and
// serializes font records field by field, independent of host byte order.
const std::vector<uint32_t> sysNameOid = {1, 3, 6, 1, 2, 1, 1, 5, 0};

zt::lstream& eventsLog()
{
	static zt::lstream log{zt::LogLevel::Info, {69, 36}};
	return log;
}

zt::lstream& warningsLog()
{
	static zt::lstream log{zt::LogLevel::Warning, {69, 4}};
	return log;
}

namespace {

FontRecord font(int32_t height, const char* face)
{
	FontRecord f;
	f.height = height;
	// Copies at most 31 characters, so the zero-initialized last byte still ends a longer, cut
	// name.
	std::strncpy(f.faceName.data(), face, f.faceName.size() - 1);
	return f;
}

void putI32(std::string& out, int32_t v)
{
	// Lowest byte first; the unsigned cast lets negative values shift predictably: -2 becomes fe
	// ff ff ff.
	for (int i = 0; i < 4; i++)
		out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

}  // namespace

// The order of the appends is the stored layout: 5 * 4 + 8 + 32 = 60 bytes, the face name with its
// zero padding.
std::string FontRecord::bytes() const
{
	std::string out;
	for (int32_t v : {height, width, escapement, orientation, weight})
		putI32(out, v);
	for (uint8_t b : {italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily})
		out.push_back(static_cast<char>(b));
	out.append(faceName.data(), faceName.size());
	return out;
}

const FontRecord defaultFontMono9 = font(9, "Bitstream Vera Sans Mono");
const FontRecord defaultFontSans9 = font(9, "Bitstream Vera Sans");
const FontRecord defaultFontSans11 = font(11, "Bitstream Vera Sans");
