// Header blocks of backup archives: the fields as written, both checksum
// forms, number fields in octal and base-256, and the progress text.
#include "archive/tar_format.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <gtest/gtest.h>

namespace {

// Copies by width, not up to a NUL, so the padding is compared too.
std::string field(const TarBlock& block, size_t at, size_t width) { return std::string(&block[at], width); }

TEST(TarFormat, FileHeaderFieldsAsWritten)
{
	// The time is an octal literal, so its digits show up unchanged in the field. The size 1000 is
	// 1750 in octal, and the backslashes must come out as slashes.
	TarBlock block = tarHeaderBlock("files\\maps\\a.png", kTarFile, 1000, 01234567);
	EXPECT_EQ(field(block, 0, 18), std::string("files/maps/a.png\0\0", 18));
	EXPECT_EQ(field(block, 100, 8), std::string("0000600\0", 8));
	EXPECT_EQ(field(block, 108, 8), std::string("0000000\0", 8));
	EXPECT_EQ(field(block, 116, 8), std::string("0000000\0", 8));
	EXPECT_EQ(field(block, 124, 12), std::string("00000001750\0", 12));
	EXPECT_EQ(field(block, 136, 12), std::string("00001234567\0", 12));
	EXPECT_EQ(block[156], '0');
	EXPECT_EQ(field(block, 157, 355), std::string(355, '\0'));  // no "ustar", no link name

	// The checksum field itself counts as eight spaces. The other bytes are summed as signed
	// chars, the form the writer uses.
	int sum = 0;
	for (size_t i = 0; i < kTarBlockSize; ++i)
		sum += i >= 148 && i < 156 ? ' ' : static_cast<signed char>(block[i]);
	char expected[9];
	std::snprintf(expected, sizeof expected, "%06o", sum);
	EXPECT_EQ(field(block, 148, 8), std::string(expected, 6) + std::string("\0 ", 2));
	// Directories get mode 700 where files get 600, as they cannot be entered without the execute
	// bit.
	EXPECT_EQ(field(tarHeaderBlock("files/", kTarDirectory, 0, 0), 100, 8), std::string("0000700\0", 8));
}

TEST(TarFormat, HeadersReadBack)
{
	struct Case {
		std::string name;
		char type;
		uint64_t size;
	};
	// Covers a directory, the longest name that fits, and a size of 9 GiB, which eleven octal
	// digits cannot hold.
	const Case cases[] = {
		{"wardex.db", kTarFile, 123456},
		{"files/", kTarDirectory, 0},
		{"files/caf\xc3\xa9-\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8", kTarFile, 1},  // bytes that count negative when signed
		{"files/big", kTarFile, uint64_t(9) << 30},                           // past 8 GiB: base-256
		{std::string(99, 'n'), kTarFile, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		TarHeader header;
		ASSERT_EQ(parseTarHeader(tarHeaderBlock(c.name, c.type, c.size, 0), header), TarHeaderStatus::valid);
		EXPECT_EQ(header.name, c.name);
		EXPECT_EQ(header.type, c.type);
		EXPECT_EQ(header.size, c.size);
	}
}

// A header with the magic and name prefix of one tar format, its checksum
// made again.
TarBlock withPrefix(const std::string& name, const std::string& magic, const std::string& prefix)
{
	TarBlock block = tarHeaderBlock(name, kTarFile, 0, 0);
	// Patches a finished header, so its checksum no longer holds and is made again below, this
	// time over unsigned bytes.
	std::memcpy(&block[257], magic.data(), magic.size());
	std::memcpy(&block[345], prefix.data(), prefix.size());
	unsigned sum = 0;
	for (size_t i = 0; i < kTarBlockSize; ++i)
		sum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(block[i]);
	// Six digits and a NUL fill 148 to 154; the space at 155 stays from the first header. Six are
	// enough, as 512 bytes of 255 add up to 377000 in octal.
	std::snprintf(&block[148], 8, "%06o", sum);
	return block;
}

TEST(TarFormat, APosixNameIsItsPrefixAndName)
{
	const std::string prefix = "files/" + std::string(140, 'p');
	struct Case {
		const char* what;
		std::string magic;
		std::string prefix;
		std::string name;
	};
	// The prefix counts only behind the POSIX magic, joined to the name by a slash; the other two
	// must ignore those bytes. The literal "ustar\0" is split from "00" because "\000" would be
	// read as a single octal escape.
	const Case cases[] = {
		{"POSIX ustar",
			std::string("ustar\0"
						"00",
				8),
			prefix, prefix + "/c.txt"},
		{"POSIX ustar without a prefix",
			std::string("ustar\0"
						"00",
				8),
			"", "c.txt"},
		// GNU tars keep times where the prefix would be.
		{"GNU", std::string("ustar  \0", 8), "12345670123", "c.txt"},
		{"old style", "", "12345670123", "c.txt"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		TarHeader header;
		ASSERT_EQ(parseTarHeader(withPrefix("c.txt", c.magic, c.prefix), header), TarHeaderStatus::valid);
		EXPECT_EQ(header.name, c.name);
	}
}

TEST(TarFormat, PaxRecords)
{
	struct Case {
		const char* what;
		std::string data;
		std::string error;
		std::optional<std::string> path;
		std::optional<std::string> linkPath;
	};
	// A record's length counts the whole record, its own digits and the newline included: "16
	// path=files/a" is 2 + 1 + 5 + 7 + 1 = 16. An empty value removes an earlier one, so the field
	// ends up unset and not as an empty string. A length too large for a number is reported like
	// one that is not a number.
	const Case cases[] = {
		{"none", "", "", {}, {}},
		{"path and link path", "16 path=files/a\n19 linkpath=../b/c\n", "", "files/a", "../b/c"},
		{"later wins", "12 path=one\n12 path=two\n", "", "two", {}},
		{"empty takes back", "12 path=one\n8 path=\n", "", {}, {}},
		{"other keywords", "30 mtime=1700000000.123456789\n12 uid=1000\n", "", {}, {}},
		{"value with = and spaces", "16 path=a b=c d\n", "", "a b=c d", {}},
		{"length not a number", "1x path=a\n", "a pax record without its length", {}, {}},
		{"length past the data", "100 path=a\n", "a pax record of a wrong length", {}, {}},
		{"length too short", "3 path=a\n", "a pax record of a wrong length", {}, {}},
		{"huge length", "99999999999999999999999 path=a\n", "a pax record without its length", {}, {}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		PaxFields fields;
		EXPECT_EQ(readPaxRecords(c.data, fields), c.error);
		// After an error the fields are left open, as records before the bad one may have been
		// taken.
		if (c.error.empty()) {
			EXPECT_EQ(fields.path, c.path);
			EXPECT_EQ(fields.linkPath, c.linkPath);
		}
	}
}

TEST(TarFormat, NamesAreCutTo99Bytes)
{
	TarHeader header;
	ASSERT_EQ(parseTarHeader(tarHeaderBlock(std::string(150, 'x'), kTarFile, 0, 0), header), TarHeaderStatus::valid);
	// The name field has 100 bytes, so 99 leave room for the closing NUL.
	EXPECT_EQ(header.name, std::string(99, 'x'));
}

TEST(TarFormat, EitherChecksumFormIsAccepted)
{
	// Each 0xe9 counts 233 unsigned and -23 signed, so the two sums differ by 3 * 256 = 768 and
	// only one form can match at a time.
	TarBlock block = tarHeaderBlock("files/\xe9\xe9\xe9", kTarFile, 3, 0);
	unsigned unsignedSum = 0;
	for (size_t i = 0; i < kTarBlockSize; ++i)
		unsignedSum += i >= 148 && i < 156 ? ' ' : static_cast<unsigned char>(block[i]);
	TarHeader header;
	EXPECT_EQ(parseTarHeader(block, header), TarHeaderStatus::valid);  // signed, as written
	std::snprintf(&block[148], 8, "%07o", unsignedSum);                // as POSIX tars write it
	EXPECT_EQ(parseTarHeader(block, header), TarHeaderStatus::valid);
	// This digit is worth 4096, so the changed sum is too far off to hit the signed one, 768 away,
	// by chance.
	block[150] = block[150] == '7' ? '6' : '7';
	EXPECT_EQ(parseTarHeader(block, header), TarHeaderStatus::badChecksum);
	// An all-zero block has its own status and is not taken for a header with a bad checksum.
	EXPECT_EQ(parseTarHeader(TarBlock{}, header), TarHeaderStatus::zero);
}

TEST(TarFormat, BadSizeField)
{
	TarBlock block = tarHeaderBlock("x", kTarFile, 0, 0);
	// Neither 9 nor x is an octal digit.
	std::memcpy(&block[124], "0000000009x", 11);
	// Re-seal the checksum so that only the size is wrong.
	std::memset(&block[148], ' ', 8);
	int sum = 0;
	for (char c : block)
		sum += static_cast<signed char>(c);
	// The limit of 7 makes the NUL land at 154 and keeps the space at 155.
	std::snprintf(&block[148], 7, "%06o", sum);
	TarHeader header;
	EXPECT_EQ(parseTarHeader(block, header), TarHeaderStatus::badSize);
}

TEST(TarFormat, NumberFields)
{
	struct Case {
		std::string text;  // 12 bytes
		bool ok;
		uint64_t value;
	};
	// A first byte of 0x80 marks base-256, highest byte first: the 2 has four bytes after it, so
	// it is worth 2 << 32. Only the last eight bytes fit in 64 bits, so a 1 in the second byte is
	// refused. A field of only NULs or spaces is no number, not zero.
	const Case cases[] = {
		{std::string("00000001750\0", 12), true, 1000},
		{std::string("   1750 \0\0\0\0", 12), true, 1000},
		{std::string("77777777777\0", 12), true, (uint64_t(1) << 33) - 1},
		{std::string("\x80\0\0\0\0\0\0\x02\0\0\0\0", 12), true, uint64_t(2) << 32},
		{std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12), false, 0},  // negative
		{std::string("\x80\x01\0\0\0\0\0\0\0\0\0\0", 12), false, 0},                      // past 64 bits
		{std::string("0000000008\0\0", 12), false, 0},
		{std::string(12, '\0'), false, 0},
		{std::string(12, ' '), false, 0},
	};
	for (const Case& c : cases) {
		uint64_t value = 99;
		EXPECT_EQ(readTarNumber(c.text.data(), 12, value), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(value, c.value) << c.text;
		}
	}
	// 2^33 - 1 is the last value that fits eleven octal digits and 2^33 the first that needs
	// base-256, so both forms are written and read.
	for (uint64_t value : {uint64_t(0), (uint64_t(1) << 33) - 1, uint64_t(1) << 33, ~uint64_t(0) >> 1}) {
		char text[12];
		uint64_t back = 0;
		ASSERT_TRUE(writeTarNumber(text, sizeof text, value));
		ASSERT_TRUE(readTarNumber(text, sizeof text, back));
		EXPECT_EQ(back, value);
	}
}

TEST(TarFormat, ProgressText)
{
	struct Case {
		uint64_t done, total;
		const char* text;
	};
	// Percentages round down, so 1 of 3 is 33. Nothing to do counts as complete, and more than the
	// total stops at 100. In the last case done * 100 would overflow 64 bits, and 100 may not show
	// before the end.
	const Case cases[] = {
		{0, 0, "100% complete"},
		{0, 200, "0% complete"},
		{1, 3, "33% complete"},
		{50, 100, "50% complete"},
		{300, 200, "100% complete"},
		{~uint64_t(0) - 1, ~uint64_t(0), "99% complete"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(tarProgressText(c.done, c.total), c.text);
}

}  // namespace
