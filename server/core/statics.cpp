// The server's process-wide constants (see statics.h).
#include "server/core/statics.h"

#include <cstring>

const std::vector<TalHandlerLink> talHandlerLinks = {
	{{20, 1}, {20, 0}, 0x08000005, 0},
	{{20, 1}, {20, 0}, 0x0800000a, 0},
	{{20, 8}, {20, 0}, 0x08000003, 0},
	{{10, 1}, {20, 0}, 0x08000004, 0},
	{{44, 1}, {20, 0}, 0x08000003, 0},
	{{44, 1}, {20, 0}, 0x0800003c, 0},
	{{44, 1}, {20, 0}, 0xa800002e, 0x08000003},
	{{44, 1}, {44, 102}, 0x08000024, 0},
	{{20, 9}, {20, 0}, 0xa8000072, 0x08000005},
	{{20, 9}, {20, 0}, 0x08000074, 0},
	{{20, 9}, {20, 9}, 0x08000001, 0},
	{{20, 9}, {20, 10}, 0x0800000a, 0},
	{{20, 9}, {20, 10}, 0x0800004b, 0},
	{{20, 9}, {20, 10}, 0x08000055, 0},
	{{23, 1}, {84, 2}, 0x0800007a, 0},
	{{23, 1}, {20, 9}, 0x08000080, 0},
	{{23, 1}, {23, 0}, 0x08000079, 0},
	{{23, 1}, {23, 6}, 0x88000011, 0},
	{{23, 1}, {23, 9}, 0x08000010, 0},
	{{23, 1}, {23, 0}, 0x08000066, 0},
	{{88, 1}, {20, 0}, 0x08000002, 0},
};

std::vector<TalHandlerLink> talLinksOf(const std::vector<uint32_t>& path)
{
	std::vector<TalHandlerLink> out;
	for (const TalHandlerLink& link : talHandlerLinks)
		if (link.mirroredPath == path)
			out.push_back(link);
	return out;
}

const std::vector<uint32_t> sysNameOid = {1, 3, 6, 1, 2, 1, 1, 5, 0};

zt::lstream& eventsLog()
{
	static zt::lstream log{zt::LogLevel::Info, {69, 36}};
	return log;
}

zt::lstream& changesLog()
{
	static zt::lstream log{zt::LogLevel::Info, {69, 1}};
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
	std::strncpy(f.faceName.data(), face, f.faceName.size() - 1);
	return f;
}

void putI32(std::string& out, int32_t v)
{
	for (int i = 0; i < 4; i++)
		out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff));
}

}  // namespace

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
