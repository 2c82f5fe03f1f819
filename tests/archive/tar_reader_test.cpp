// Reading tar entries from decompressed bytes: entry types, long names, pax
// headers, zero blocks, unread data, and faults in headers and data.
#include "archive/tar_reader.h"

#include <gtest/gtest.h>

namespace {

// Builds tar bytes entry by entry.
class TarBytes {
public:
	// Writes a header declaring the size of data, then the data itself filled up to a whole block,
	// so the next call starts at a block boundary.
	TarBytes& entry(const std::string& name, char type, const std::string& data = "")
	{
		return raw(tarHeaderBlock(name, type, data.size(), 0)).padded(data);
	}
	// The name is sent as the data of an entry of its own, with its closing zero byte counted in
	// the size.
	TarBytes& longName(const std::string& name) { return entry(kTarLongNameEntry, kTarLongName, name + '\0'); }
	// A pax header of "keyword=value" records, each with its length.
	TarBytes& pax(const std::vector<std::string>& records, char type = kTarPaxHeader)
	{
		// The records are joined without separators: the length in front of each tells where it
		// ends.
		std::string data;
		for (const std::string& record : records)
			data += paxRecord(record);
		return entry("PaxHeaders/x", type, data);
	}
	static std::string paxRecord(const std::string& record)
	{
		// The length counts its own digits: one more when adding them makes one.
		size_t length = record.size() + 2;
		// The first pass guesses the digits and the second counts them again. A record of 7 bytes
		// gives 9, then 9 + 1 = 10, which has two digits, so the result is 9 + 2 = 11: "11 ", the
		// 7 bytes and the new line.
		length += std::to_string(length).size();
		length = record.size() + 2 + std::to_string(length).size();
		return std::to_string(length) + " " + record + "\n";
	}
	TarBytes& zeros(size_t blocks) { return raw(std::string(blocks * kTarBlockSize, '\0')); }
	TarBytes& raw(const TarBlock& block) { return raw(std::string(block.begin(), block.end())); }
	// Appends without padding, so a test can also lay down broken or cut blocks.
	TarBytes& raw(const std::string& bytes)
	{
		bytes_ += bytes;
		return *this;
	}
	TarBytes& padded(const std::string& data)
	{
		// Fills the last block with zeros: with blocks of 512 bytes, 1500 bytes of data take 3
		// blocks and get 36 zeros.
		bytes_ += data + std::string(tarBlocks(data.size()) * kTarBlockSize - data.size(), '\0');
		return *this;
	}
	// The reference lives as long as the builder. The tests that call this on a temporary copy the
	// bytes into a string of their own.
	const std::string& str() const { return bytes_; }

private:
	std::string bytes_;
};

struct Entry {
	std::string name;
	char type;
	std::string data;
	bool operator==(const Entry&) const = default;
};

// Found by googletest when a comparison fails. It gives the size of the data instead of the data,
// which keeps messages about large entries readable.
void PrintTo(const Entry& e, std::ostream* os)
{
	*os << "{" << e.name << " '" << e.type << "' " << e.data.size() << " bytes}";
}

struct Read {
	std::vector<Entry> entries;
	std::string error;
};

// Hands out bytes in order, as reading a file would; bytes must outlive it.
auto sourceOf(const std::string& bytes)
{
	// The position belongs to the lambda, hence mutable, while the bytes are only referred to. At
	// the end of the bytes n is 0, which is what the reader gets for the end of the input.
	return [&bytes, at = size_t(0)](char* out, size_t count) mutable {
		// The position never passes the size, so the subtraction cannot wrap around.
		size_t n = std::min(count, bytes.size() - at);
		std::copy_n(bytes.begin() + long(at), n, out);
		at += n;
		return long(n);
	};
}

// Reads every entry, and the data of files when readFiles is set.
Read readAll(const std::string& bytes, bool readFiles = true)
{
	TarReader reader(sourceOf(bytes));
	Read result;
	TarHeader header;
	// next() returns false both at a proper end and on a fault; the error taken after the loop
	// tells the two apart.
	while (reader.next(header)) {
		Entry e{header.name, header.type, ""};
		TarBlock block;
		// Stays 0 for an entry whose data is not read, so that the check for a fault below does
		// not stop at it.
		long n = 0;
		while (readFiles && header.isFile() && (n = reader.readData(block)) > 0)
			e.data.append(block.data(), size_t(n));
		// Added even when reading its data failed, with the part that was read before the fault.
		result.entries.push_back(e);
		if (n < 0)
			break;
	}
	result.error = reader.error();
	return result;
}

// Exactly one block, so the data has no padding and the next header follows at once.
const std::string kData512(512, 'd');

TEST(TarReader, ReadsEntriesOfEveryType)
{
	TarBytes tar;
	// Types '\0' and '7' are read as files just like '0'. The link declares data too, which must
	// be skipped for "files/empty" to be found behind it.
	tar.entry("wardex.db", kTarFile, "database")
		.entry("files/", kTarDirectory)
		.entry("files/old", '\0', "old style")
		.entry("files/contiguous", '7', kData512)
		.entry("files/link", '2', "ignored data of a link")
		.entry("files/empty", kTarFile)
		.zeros(2);
	Read read = readAll(tar.str());
	EXPECT_EQ(read.error, "");
	// The type is expected as it stands in the header: '\0' is not turned into '0'.
	EXPECT_EQ(read.entries,
		(std::vector<Entry>{{"wardex.db", '0', "database"}, {"files/", '5', ""}, {"files/old", '\0', "old style"},
			{"files/contiguous", '7', kData512}, {"files/link", '2', ""}, {"files/empty", '0', ""}}));
}

TEST(TarReader, UnreadDataIsSkipped)
{
	TarBytes tar;
	// None of the three blocks of "a" is read, so next() has to step over 1536 bytes, padding
	// included, to reach the header of "b".
	tar.entry("a", kTarFile, std::string(1500, 'a')).entry("b", kTarFile, "bee");
	Read read = readAll(tar.str(), false);
	EXPECT_EQ(read.error, "");
	ASSERT_EQ(read.entries.size(), 2u);
	EXPECT_EQ(read.entries[1].name, "b");
}

TEST(TarReader, ZeroBlocksAnywhereArePassedOver)
{
	TarBytes tar;
	// Neither one zero block nor several in a row end the reading: "b" comes after three of them
	// and is still expected.
	tar.zeros(1).entry("a", kTarFile, "x").zeros(3).entry("b", kTarFile, "y").zeros(20);
	Read read = readAll(tar.str());
	EXPECT_EQ(read.error, "");
	EXPECT_EQ(read.entries, (std::vector<Entry>{{"a", '0', "x"}, {"b", '0', "y"}}));
}

TEST(TarReader, LongNamesNameTheNextEntry)
{
	// At 311 bytes the name is longer than the 100 bytes a tar header has for it, so it can only
	// come whole from the long name entry.
	std::string name = "files/" + std::string(300, 'n') + "/file";
	TarBytes tar;
	// The second entry shows that a long name is used up by the entry after it and does not stick.
	tar.longName(name).entry(name, kTarFile, "long").entry("short", kTarFile, "s");
	Read read = readAll(tar.str());
	EXPECT_EQ(read.error, "");
	EXPECT_EQ(read.entries, (std::vector<Entry>{{name, '0', "long"}, {"short", '0', "s"}}));
}

TEST(TarReader, PaxHeadersNameTheNextEntry)
{
	std::string name = "files/" + std::string(300, 'p') + "/file";
	TarBytes tar;
	// A pax path wins over the name in the header and over a long name given before it. An empty
	// "path=" cancels the path of an earlier pax header, so the name in the header counts again.
	// Other keywords change nothing here, and a global header is accepted as long as it sets no
	// path.
	tar.pax({"mtime=1700000000.5", "path=" + name, "comment=ignored"})
		.entry(name.substr(0, 99), kTarFile, "pax")
		.entry("short", kTarFile, "s")
		.longName("files/gnu")
		.pax({"path=files/pax"})
		.entry("files/header", kTarFile, "pax before gnu")
		.pax({"path=files/first"})
		.pax({"path="})
		.entry("files/header", kTarFile, "taken back")
		.pax({"comment=for all"}, kTarPaxGlobal)
		.pax({"linkpath=files/" + std::string(200, 't')})
		.entry("files/link", '2')
		.zeros(2);
	Read read = readAll(tar.str());
	EXPECT_EQ(read.error, "");
	EXPECT_EQ(read.entries,
		(std::vector<Entry>{{name, '0', "pax"}, {"short", '0', "s"}, {"files/pax", '0', "pax before gnu"},
			{"files/header", '0', "taken back"}, {"files/link", '2', ""}}));
}

TEST(TarReader, LinkNamesComeFromTheHeaderOrAPaxHeader)
{
	TarBlock link = tarHeaderBlock("files/short", '2', 0, 0);
	std::string target = "files/" + std::string(200, 't');
	// str() refers into a temporary builder here, so the bytes are copied; the source reads from
	// this copy until the loop ends.
	std::string bytes = TarBytes().pax({"linkpath=" + target}).entry("files/long", '2').str();
	std::vector<std::string> links;
	TarReader reader(sourceOf(bytes));
	TarHeader header;
	while (reader.next(header))
		links.push_back(header.linkName);
	EXPECT_EQ(reader.error(), "");
	EXPECT_EQ(links, std::vector<std::string>{target});
	// This block was built without a link target, so its link name has to come out empty.
	ASSERT_EQ(parseTarHeader(link, header), TarHeaderStatus::valid);
	EXPECT_EQ(header.linkName, "");
}

TEST(TarReader, Faults)
{
	TarBlock badSum = tarHeaderBlock("x", kTarFile, 0, 0);
	// Changed after the checksum was computed, so the sum of the bytes is one more than the header
	// says.
	badSum[0] = 'y';
	// One header block and two data blocks, 1536 bytes. Cut at 100 it ends inside the header, cut
	// at 1000 it ends 488 bytes into the data.
	std::string good = TarBytes().entry("a", kTarFile, std::string(1000, 'a')).str();
	struct Case {
		const char* what;
		std::string bytes;
		const char* error;
	};
	// 200019 is the whole record: 200011 bytes of text, a space, a new line and six digits. The
	// entries declaring 600 bytes are followed by a single block, so their data runs out. "6
	// =ab\n" has a correct length and fails only for its missing keyword.
	const Case cases[] = {
		{"no data at all", "", ""},
		{"bad checksum", TarBytes().raw(badSum).str(), "bad header csum"},
		{"cut header", good.substr(0, 100), "cannot read full tar_header: 100"},
		{"cut data", good.substr(0, 1000), "read failed"},
		{"huge long name", TarBytes().entry(kTarLongNameEntry, kTarLongName, std::string(70000, 'n')).str(),
			"long name too long: 70000"},
		{"long name cut", TarBytes().raw(tarHeaderBlock(kTarLongNameEntry, kTarLongName, 600, 0)).zeros(1).str(),
			"read failed"},
		{"huge pax header", TarBytes().pax({"path=files/" + std::string(200000, 'p')}).str(),
			"pax header too long: 200019"},
		{"pax header cut", TarBytes().raw(tarHeaderBlock("PaxHeaders/x", kTarPaxHeader, 600, 0)).zeros(1).str(),
			"read failed"},
		{"pax record without its length", TarBytes().entry("p", kTarPaxHeader, "path=a\n").str(),
			"bad pax header: a pax record without its length"},
		{"pax record longer than the header", TarBytes().entry("p", kTarPaxHeader, "99 path=a\n").str(),
			"bad pax header: a pax record of a wrong length"},
		{"pax record not ended by a new line", TarBytes().entry("p", kTarPaxHeader, "9 path=ab").str(),
			"bad pax header: a pax record of a wrong length"},
		{"pax record without a keyword", TarBytes().entry("p", kTarPaxHeader, "6 =ab\n").str(),
			"bad pax header: a pax record without a keyword"},
		{"pax path with a zero byte", TarBytes().pax({std::string("path=a") + '\0' + "/../../x"}).str(),
			"bad pax header: a pax path holding a zero byte"},
		{"global pax path", TarBytes().pax({"path=files/all"}, kTarPaxGlobal).entry("a", kTarFile, "a").str(),
			"bad pax header: a global path"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		// File data has to be read here, or the cut data would not be noticed by readData().
		EXPECT_EQ(readAll(c.bytes).error, c.error);
	}
}

TEST(TarReader, NoSourceGivesMinusOne)
{
	// A source reports failure with a negative count, and the message carries that number where a
	// cut header shows the bytes it got.
	TarReader reader([](char*, size_t) { return -1L; });
	TarHeader header;
	EXPECT_FALSE(reader.next(header));
	EXPECT_EQ(reader.error(), "cannot read full tar_header: -1");
}

TEST(TarReader, EntryNamesBelowTheDestination)
{
	struct Case {
		std::string name;
		// Empty when the name is accepted.
		std::string refusal;
		std::vector<std::string> parts;
	};
	// Empty parts and "." are dropped, so "./" gives no parts at all. A part that is exactly ".."
	// refuses the name, even in "files/.." which would stay inside, while "..data" is an ordinary
	// name.
	const Case cases[] = {
		{"wardex.db", "", {"wardex.db"}},
		{"files/", "", {"files"}},
		{"./files//maps/./a.png", "", {"files", "maps", "a.png"}},
		{"./", "", {}},
		{"", "", {}},
		{"files/..data", "", {"files", "..data"}},
		{"/etc/passwd", "absolute name", {}},
		{"//x", "absolute name", {}},
		{"..", "'..' in name", {}},
		{"../x", "'..' in name", {}},
		{"files/../../x", "'..' in name", {}},
		{"files/..", "'..' in name", {}},
	};
	for (const Case& c : cases) {
		// Filled beforehand to show that the parts are replaced, not added to.
		std::vector<std::string> parts{"stale"};
		EXPECT_EQ(splitTarEntryName(c.name, parts), c.refusal) << c.name;
		// After a refusal the test expects nothing of the parts, so callers should not use them.
		if (c.refusal.empty()) {
			EXPECT_EQ(parts, c.parts) << c.name;
		}
	}
}

}  // namespace
