/*
 * Builds packages in memory, walks them with a PackageReader and compares parts, offsets, digests
 * and signature results with what went in. A test names the wanted part types first, then moves
 * with nextPart() and reads, seeks or checks the signature inside the current part. Many cases run
 * both with and without hashing, because the reader may pass over data differently in each mode.
 * The signature tests also show that each covered byte enters the digest once, however it was read
 * or skipped. They need a build that accepts the development keys and are skipped otherwise.
 */
#include "archive/gzip_stream.h"
#include "archive/package_format.h"
#include "archive/package_reader.h"

#include "tests/support/package_signer.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include <zlib.h>

namespace zt {
namespace {

using wardex::test::PackageBuilder;
using wardex::test::SignatureForm;
using wardex::test::SigningKeys;

// The reader passes over types that are not wanted, so a type used in a test must be listed here
// to be seen by default. 77 stands for a type without a meaning.
const std::vector<uint32_t> kAllTypes = {1, 2, 3, 4, 9, 16, 17, 18, 19, 20, 21, 23, 24, 25, 77};

// Gives 32 bytes with the name at 0 and the version at 16, lowest byte first: 0x06296602 becomes
// 02 66 29 06. A name longer than 16 bytes would run into the version.
std::string packageHeader(const char* name, uint32_t version)
{
	std::string data(32, '\0');
	std::memcpy(data.data(), name, std::strlen(name));
	for (int i = 0; i < 4; ++i)
		data[16 + i] = char(version >> (8 * i));
	return data;
}

// A typical package: header, architecture, files, an unknown part.
PackageBuilder typicalPackage(uint32_t magic = kPackageMagic)
{
	PackageBuilder builder(magic);
	builder.part(kPartPackageHeader, packageHeader("probe-tools", 0x06296602))
		.part(kPartArchitecture, "mipsel")
		.part(kPartFiles, std::string(3000, 'f'))
		.part(77, "unknown to everyone");
	return builder;
}

// Keeps the source and its reader together, so a test can make both from a string in one
// expression.
struct Stream {
	explicit Stream(const std::string& bytes, bool hashing = true, std::streambuf* tee = nullptr,
		std::vector<uint32_t> wanted = kAllTypes)
		: source(bytes), reader(source, hashing, tee)
	{
		// Has to happen before the first nextPart(), which already filters by this list.
		reader.wantedParts() = std::move(wanted);
	}
	std::string readPart()
	{
		// Allocates the length the part claims, so this is only for parts whose length is honest.
		// The resize to gcount() makes a short read show as a shorter string.
		std::string data(reader.partLength(), '\0');
		reader.read(data.data(), std::streamsize(data.size()));
		data.resize(size_t(reader.gcount()));
		return data;
	}
	// Walks to the signature part and checks it; -1 when there is none.
	int signatureResult()
	{
		// Goes on from the current part, so a second call finds the next signature of a bundle.
		while (reader.nextPart() >= 0)
			if (reader.partType() == kPartSignature)
				return reader.verifySignature();
		return -1;
	}
	// Must stay declared before `reader`: members are built in this order, and the reader takes
	// the source in its constructor.
	std::istringstream source;
	PackageReader reader;
};

class SignedPackageTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Packages here are signed with the development keys, so in a build with other keys a good
		// signature would count as none. A skip in SetUp() also keeps the test body from running.
		if (!wardex::test::buildHasDevelopmentKeys())
			GTEST_SKIP() << "this build checks against keys of its own";
	}
};

TEST(PackageReaderTest, ReadsBackEveryPart)
{
	PackageBuilder builder = typicalPackage();
	std::string bytes = builder.bytes();
	Stream s(bytes);
	ASSERT_TRUE(s.reader.good());
	EXPECT_EQ(s.reader.magic(), kPackageMagic);
	EXPECT_FALSE(s.reader.isAlternate());
	EXPECT_EQ(s.reader.totalLength(), bytes.size());
	// Follows the layout by hand. With an 8-byte file header and 6-byte part headers the first
	// data starts at 14; after its 32 bytes the second starts at 14 + 32 + 6 = 52.
	uint64_t offset = kPackageFileHeaderSize;
	for (const PackageBuilder::Part& part : builder.parts()) {
		ASSERT_EQ(s.reader.nextPart(), part.type);
		EXPECT_EQ(s.reader.partType(), part.type);
		offset += kPackagePartHeaderSize;
		EXPECT_EQ(s.reader.partOffset(), offset);
		EXPECT_EQ(s.reader.partLength(), part.data.size());
		EXPECT_EQ(s.readPart(), part.data);
		offset += part.data.size();
	}
	EXPECT_EQ(s.reader.nextPart(), -1);
	EXPECT_EQ(s.reader.partType(), -1);
	// Running out of parts is a lasting state: both flags are set, and asking again gives -1 once
	// more.
	EXPECT_TRUE(s.reader.eof());
	EXPECT_TRUE(s.reader.fail());
	EXPECT_EQ(s.reader.nextPart(), -1);
}

TEST(PackageReaderTest, AlternateMagicIsAPackageToo)
{
	Stream s(typicalPackage(kPackageAlternateMagic).bytes());
	EXPECT_TRUE(s.reader.isAlternate());
	EXPECT_EQ(s.reader.nextPart(), kPartPackageHeader);
}

TEST(PackageReaderTest, FilterPassesOverUnwantedParts)
{
	std::string bytes = typicalPackage().bytes();
	Stream files(bytes, true, nullptr, {kPartFiles, 77});
	EXPECT_EQ(files.reader.nextPart(), kPartFiles);
	EXPECT_EQ(files.reader.nextPart(), 77);
	EXPECT_EQ(files.readPart(), "unknown to everyone");
	EXPECT_EQ(files.reader.nextPart(), -1);

	// An empty list means that no part is wanted, not that all are.
	Stream none(bytes, false, nullptr, {});
	EXPECT_EQ(none.reader.nextPart(), -1);
}

TEST(PackageReaderTest, PartlyReadPartsArePassedOver)
{
	std::string bytes = typicalPackage().bytes();
	for (bool hashing : {false, true}) {
		Stream s(bytes, hashing);
		ASSERT_EQ(s.reader.nextPart(), kPartPackageHeader);
		ASSERT_EQ(s.reader.nextPart(), kPartArchitecture);
		ASSERT_EQ(s.reader.nextPart(), kPartFiles);
		char some[10];
		// Leaves 2990 of the 3000 bytes unread. If nextPart() did not pass over them, it would
		// take the letters for a part header.
		s.reader.read(some, sizeof some);
		ASSERT_EQ(s.reader.nextPart(), 77) << "hashing " << hashing;
		EXPECT_EQ(s.readPart(), "unknown to everyone");
	}
}

TEST(PackageReaderTest, ReadsStopAtTheEndOfThePart)
{
	Stream s(typicalPackage().bytes());
	ASSERT_EQ(s.reader.nextPart(), kPartPackageHeader);
	ASSERT_EQ(s.reader.nextPart(), kPartArchitecture);
	std::string text;
	// Extraction runs until a space or the end, so it would run on into the next part's header if
	// the part's end did not stop it.
	s.reader >> text;
	EXPECT_EQ(text, "mipsel");
	EXPECT_TRUE(s.reader.eof());
	// The end of a part is only an end state: the next part follows.
	EXPECT_EQ(s.reader.nextPart(), kPartFiles);
	EXPECT_EQ(s.reader.get(), 'f');
}

struct BadFile {
	const char* what;
	std::string bytes;
};

TEST(PackageReaderTest, BadFilesEndTheReadingCleanly)
{
	std::string good = typicalPackage().bytes();
	// A whole file header, then a part of type 4 that claims 0xffffffff bytes and has five. The
	// explicit 6 keeps the literal from ending at its zero byte.
	std::string hugeLength = good.substr(0, 8) + std::string("\x04\x00\xff\xff\xff\xff", 6) + "short";
	const BadFile cases[] = {
		{"empty", ""},
		{"shorter than the file header", good.substr(0, 7)},
		{"wrong magic", std::string("\x1e\xf1\xd0\xbb", 4) + good.substr(4)},
		{"garbage", std::string(64, '\x5a')},
	};
	// Such files are refused in the constructor already, so the stream is bad before any part is
	// asked for, and the later calls must still give their "nothing" answers.
	for (const BadFile& c : cases) {
		SCOPED_TRACE(c.what);
		Stream s(c.bytes);
		EXPECT_TRUE(s.reader.bad());
		EXPECT_EQ(s.reader.nextPart(), -1);
		EXPECT_EQ(s.reader.verifySignature(), kSignatureNone);
	}

	// Cut inside a part header: the parts end there.
	Stream cutHeader(good.substr(0, 8 + 6 + 32 + 3));
	// The 49 bytes are the file header (8), a part header (6), its data (32) and three bytes of
	// the next part header.
	EXPECT_EQ(cutHeader.reader.nextPart(), kPartPackageHeader);
	EXPECT_EQ(cutHeader.reader.nextPart(), -1);

	// Cut inside the data, and a length far beyond the file: short reads, no
	// further part, and nothing allocated for the claimed size.
	for (const std::string& cut : {good.substr(0, good.size() - 30), hugeLength}) {
		for (bool hashing : {false, true}) {
			Stream s(cut, hashing);
			// Taking 30 bytes off the end removes the last part, 6 bytes of header and 19 of data,
			// and 5 more from the files part. The walk therefore has to end with a part that
			// promises 3000 bytes and has 2995.
			int last = -1;
			while (s.reader.nextPart() >= 0)
				last = s.reader.partType();
			EXPECT_TRUE(last == kPartFiles || last == 77);
			EXPECT_EQ(s.reader.nextPart(), -1);
		}
	}
	Stream s(hugeLength);
	ASSERT_EQ(s.reader.nextPart(), kPartFiles);
	EXPECT_EQ(s.reader.partLength(), 0xffffffffu);
	char buffer[64];
	s.reader.read(buffer, sizeof buffer);
	// The part claims more than the 64 bytes asked for, so it is the end of the source that stops
	// this read, after the five letters of "short".
	EXPECT_EQ(s.reader.gcount(), 5);
	EXPECT_TRUE(s.reader.fail());
}

TEST(PackageReaderTest, HeaderOnlyFileFinishesAnEmptyDigest)
{
	Stream s(PackageBuilder().bytes());
	uint8_t digest[20];
	// No digest is ready before the reader has met the end. nextPart() finishes it there, and it
	// can be taken once.
	EXPECT_FALSE(s.reader.takeDigest(digest));
	EXPECT_EQ(s.reader.nextPart(), -1);
	ASSERT_TRUE(s.reader.takeDigest(digest));
	// This is the SHA-1 of no bytes at all, which shows that the file header is not hashed.
	EXPECT_EQ(wardex::test::toHex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
	EXPECT_FALSE(s.reader.takeDigest(digest));
}

TEST(PackageReaderTest, TeeGetsEveryByteOnce)
{
	std::string bytes = typicalPackage().part(kPartSignature, std::string(68, 's')).bytes();
	for (bool hashing : {false, true}) {
		std::stringbuf copy;
		// The package header and part 77 are not wanted, yet the copy must have them, and the file
		// header as well.
		Stream s(bytes, hashing, &copy, {kPartArchitecture, kPartFiles, kPartSignature});
		ASSERT_EQ(s.reader.nextPart(), kPartArchitecture);
		EXPECT_EQ(s.reader.get(), 'm');
		// Going back one byte and reading it again must not send it to the copy twice.
		s.reader.unget();
		EXPECT_EQ(s.reader.get(), 'm');
		// One byte is read, so two more lead to position 3. The skipped bytes still have to reach
		// the copy, and so does the rest of the part when nextPart() leaves it.
		s.reader.seekg(2, std::ios_base::cur);
		EXPECT_EQ(s.reader.tellg(), 3);
		ASSERT_EQ(s.reader.nextPart(), kPartFiles);
		ASSERT_EQ(s.reader.nextPart(), kPartSignature);
		s.reader.verifySignature();
		EXPECT_EQ(s.reader.nextPart(), -1);
		EXPECT_EQ(copy.str(), bytes) << "hashing " << hashing;
	}
}

TEST(PackageReaderTest, SeeksWithinThePart)
{
	std::string bytes = typicalPackage().bytes();
	// Without hashing the source is seeked, backwards too; while hashing
	// only forward, by reading.
	for (bool hashing : {false, true}) {
		SCOPED_TRACE(hashing ? "hashing" : "plain");
		Stream s(bytes, hashing, nullptr, {kPartFiles, 77});
		ASSERT_EQ(s.reader.nextPart(), kPartFiles);
		s.reader.seekg(2000);
		EXPECT_EQ(s.reader.tellg(), 2000);
		s.reader.seekg(10);
		EXPECT_EQ(s.reader.fail(), hashing);
		// tellg() gives -1 on a failed stream, so the state is cleared before asking. While
		// hashing, the refused seek must have left the position at 2000.
		s.reader.clear();
		EXPECT_EQ(s.reader.tellg(), hashing ? 2000 : 10);
		s.reader.seekg(0, std::ios_base::end);
		EXPECT_EQ(s.reader.tellg(), 3000);
		EXPECT_EQ(s.reader.nextPart(), 77);
	}

	Stream hashed(bytes, true, nullptr, {kPartFiles});
	ASSERT_EQ(hashed.reader.nextPart(), kPartFiles);
	hashed.reader.seekg(100, std::ios_base::end);  // counts back from the end
	EXPECT_EQ(hashed.reader.tellg(), 2900);
	// From 2900 or from the end, neither distance lands within the 3000 bytes. The largest offset
	// would also overflow if it were simply added to the position.
	for (std::streamoff far : {std::streamoff(3001), std::numeric_limits<std::streamoff>::max()}) {
		// seekg() does nothing on a failed stream, so without this the failure from before would
		// pass for a new one.
		hashed.reader.clear();
		hashed.reader.seekg(far, std::ios_base::cur);
		EXPECT_TRUE(hashed.reader.fail());
		hashed.reader.clear();
		hashed.reader.seekg(-far, std::ios_base::end);
		EXPECT_TRUE(hashed.reader.fail());
	}
	hashed.reader.clear();
	// The smallest offset has no positive counterpart, so turning its sign round would overflow;
	// it has to be refused by itself.
	hashed.reader.seekg(std::numeric_limits<std::streamoff>::min(), std::ios_base::end);
	EXPECT_TRUE(hashed.reader.fail());
}

// The installer inflates a zlib-framed part straight from the reader; the
// inflation must end at the part's end and leave the reader on its way.
TEST_F(SignedPackageTest, CompressedPartInflatesThroughTheReader)
{
	std::string content;
	for (int i = 0; i < 2000; ++i)
		content += "file " + std::to_string(i) + "\n";
	// An upper bound for the packed size. compress2() takes it as the room available and puts the
	// real size in its place, which the resize below then uses.
	uLongf packedSize = compressBound(uLong(content.size()));
	std::string packed(packedSize, '\0');
	ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
				  reinterpret_cast<const Bytef*>(content.data()), uLong(content.size()), 9),
		Z_OK);
	packed.resize(packedSize);
	PackageBuilder builder = typicalPackage();
	builder.part(kPartFiles, packed).sign(SignatureForm::Both);

	Stream s(builder.bytes(), true, nullptr, {kPartFiles, kPartSignature});
	ASSERT_EQ(s.reader.nextPart(), kPartFiles);
	ASSERT_EQ(s.reader.nextPart(), kPartFiles);  // the compressed one
	{
		// The inflater pulls its input through the reader, so these bytes count for the digest as
		// well. The signature check below would fail if some were lost or hashed twice.
		izstream inflated(s.reader, ZFraming::zlib);
		std::ostringstream out;
		out << inflated.rdbuf();
		EXPECT_EQ(out.str(), content);
	}
	ASSERT_EQ(s.reader.nextPart(), kPartSignature);
	EXPECT_EQ(s.reader.verifySignature(), kSignatureEdDsa);
}

TEST_F(SignedPackageTest, EachFormVerifiesWithTheBuildKeys)
{
	struct Case {
		SignatureForm form;
		int expected;
	};
	const Case cases[] = {
		{SignatureForm::Curve, kSignatureCurve},
		{SignatureForm::EdDsa, kSignatureEdDsa},
		{SignatureForm::Both, kSignatureEdDsa},
		// A damaged Ed25519 signature still lets a good older form through.
		{SignatureForm::BadEdDsa, kSignatureCurve},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(int(c.form));
		// With both forms present the Ed25519 one is reported. The same package signed with random
		// keys must give no signature in any form.
		EXPECT_EQ(Stream(typicalPackage().sign(c.form).bytes()).signatureResult(), c.expected);
		EXPECT_EQ(Stream(typicalPackage().sign(c.form, SigningKeys::random()).bytes()).signatureResult(),
			kSignatureNone);
	}
}

TEST_F(SignedPackageTest, SkippedPartsAreStillHashed)
{
	std::string bytes = typicalPackage().sign(SignatureForm::Both).bytes();
	// With only the signature wanted, all parts before it are skipped unread, and the digest still
	// has to cover them.
	for (std::vector<uint32_t> wanted : {kAllTypes, std::vector<uint32_t>{kPartSignature}}) {
		Stream s(bytes, true, nullptr, wanted);
		EXPECT_EQ(s.signatureResult(), kSignatureEdDsa);
	}
	Stream partly(bytes, true, nullptr, {kPartFiles, kPartSignature});
	ASSERT_EQ(partly.reader.nextPart(), kPartFiles);
	partly.reader.seekg(1234);
	// Mixes a seek, a read, a step back and another seek, ending at 1284. The byte at 1234 is
	// passed twice but may enter the digest only once.
	EXPECT_EQ(partly.reader.get(), 'f');
	partly.reader.unget();
	partly.reader.seekg(50, std::ios_base::cur);
	ASSERT_EQ(partly.reader.nextPart(), kPartSignature);
	EXPECT_EQ(partly.reader.verifySignature(), kSignatureEdDsa);
}

TEST_F(SignedPackageTest, AChangedByteUnderTheDigestFails)
{
	// A small package, because each covered byte costs a whole new read and check.
	PackageBuilder builder;
	builder.part(kPartPackageHeader, packageHeader("tiny", 0x01006600)).part(kPartFiles, "abc");
	std::string bytes = builder.sign(SignatureForm::Both).bytes();
	size_t covered = bytes.size() - 132;  // up to the signature part's header
	for (size_t at = kPackageFileHeaderSize; at < covered; ++at) {
		std::string changed = bytes;
		changed[at] ^= 0x10;
		// At most kSignatureNone, not equal to it: a change in a part header can hide the
		// signature part, and then the result is -1.
		EXPECT_LE(Stream(changed).signatureResult(), kSignatureNone) << "byte " << at;
	}
	// The file header's length is outside every digest.
	std::string length = bytes;
	// The magic takes bytes 0 to 3 and the length 4 to 7, so this changes the length alone.
	length[5] ^= 0x10;
	EXPECT_EQ(Stream(length).signatureResult(), kSignatureEdDsa);
}

TEST_F(SignedPackageTest, Sha256PartSwitchesTheDigest)
{
	PackageBuilder builder = typicalPackage();
	builder.part(kPartSha256, "").part(kPartFiles, "more").sign(SignatureForm::Both);
	Stream s(builder.bytes());
	EXPECT_EQ(s.signatureResult(), kSignatureEdDsa);
	uint8_t digest[20];
	ASSERT_TRUE(s.reader.takeDigest(digest));
	// The reader hands out 20 bytes, so only the start of the builder's 32 is compared.
	EXPECT_TRUE(std::equal(digest, digest + 20, builder.lastDigest().begin()));
}

TEST_F(SignedPackageTest, EdDsaOverSha1SignsTwelveZeroBytesAfterTheDigest)
{
	PackageBuilder builder = typicalPackage();
	builder.sign(SignatureForm::EdDsa);
	// A reference to the builder's own digest, so it is checked before the second package is
	// signed.
	const std::array<uint8_t, 32>& signedBytes = builder.lastDigest();
	EXPECT_TRUE(std::all_of(signedBytes.begin() + 20, signedBytes.end(), [](uint8_t b) { return b == 0; }));
	// A bundle: the second package's digest starts at its own header.
	builder.part(kPartPackageHeader, packageHeader("second", 0x01006600))
		.part(kPartFiles, "second files")
		.sign(SignatureForm::EdDsa);
	Stream s(builder.bytes());
	// Each call goes on from the last signature: the first package, the second, then the end.
	// Hashing on from the first package would make the second check fail.
	EXPECT_EQ(s.signatureResult(), kSignatureEdDsa);
	EXPECT_EQ(s.signatureResult(), kSignatureEdDsa);
	EXPECT_EQ(s.signatureResult(), -1);
}

TEST_F(SignedPackageTest, SignaturePartSizes)
{
	// 67 bytes: too short for any form, and nothing is read.
	Stream tooShort(typicalPackage().part(kPartSignature, std::string(67, 'x')).bytes());
	EXPECT_EQ(tooShort.signatureResult(), kSignatureNone);
	// The position shows that the size is judged before a byte is taken.
	EXPECT_EQ(tooShort.reader.tellg(), 0);

	// 100 bytes: the older form on the first 68, the last 32 stay unread.
	Stream padded(typicalPackage().sign(SignatureForm::Curve, SigningKeys::development(), 32).bytes());
	EXPECT_EQ(padded.signatureResult(), kSignatureCurve);
	EXPECT_EQ(padded.reader.tellg(), 68);
	// readPart() asks for all 100 bytes and gets the 32 behind the position.
	EXPECT_EQ(padded.readPart().size(), 32u);

	// Without hashing there is nothing to check against.
	Stream plain(typicalPackage().sign(SignatureForm::Both).bytes(), false);
	EXPECT_EQ(plain.signatureResult(), kSignatureNone);
}

}  // namespace
}  // namespace zt
