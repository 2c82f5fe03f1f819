/*
 * Writes packages to files in a test folder and checks the bytes, once against literal hex and
 * once against the separate PackageBuilder, then reads one back with PackageReader. Parts go out
 * whole with writePart() or piecewise between beginPart() and endPart(). The file is complete only
 * after close() or the writer's destruction, so the tests look at it after that.
 */
#include "archive/package_format.h"
#include "archive/package_reader.h"
#include "archive/package_writer.h"

#include "tests/support/package_signer.h"
#include "tests/support/test_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zt {
namespace {

using wardex::test::PackageBuilder;
using wardex::test::TestRoot;

// Binary mode, so that no line-end translation changes the bytes compared.
std::string fileBytes(const std::string& path)
{
	std::ifstream in(path, std::ios_base::binary);
	std::ostringstream out;
	out << in.rdbuf();
	return out.str();
}

class PackageWriterTest : public ::testing::Test {
protected:
	// Declared before `path`, which is made from it.
	TestRoot root;
	std::string path = root.path() + "/test.pkg";
};

TEST_F(PackageWriterTest, WritesTheFramingByteForByte)
{
	{
		// The scope ends the writer before the file is read; the total length in the header
		// depends on all the parts.
		PackageWriter writer(path);
		writer.writePart(kPartPackageHeader, "ab");
		writer.beginPart(kPartArchitecture);
		writer << "mips";
		writer.endPart();
		writer.beginPart(kPartFiles);
		writer.endPart();
	}
	std::string bytes = fileBytes(path);
	// Numbers are stored lowest byte first. The 24 bytes are three part headers of 6 plus 2 + 4 +
	// 0 bytes of data.
	EXPECT_EQ(wardex::test::toHex({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
		"1ef1d0ba"  // magic
		"18000000"  // 24 bytes follow
		"0100"
		"02000000"
		"6162"
		"1000"
		"04000000"
		"6d697073"
		"0400"
		"00000000");
}

TEST_F(PackageWriterTest, MatchesAnIndependentLayout)
{
	PackageBuilder builder(kPackageAlternateMagic);
	builder.part(kPartPackageHeader, std::string(40, 'h'))
		.part(kPartFiles, std::string(70000, 'z'))
		.part(kPartSha256, "")
		.sign(wardex::test::SignatureForm::Both);
	// `true` picks the alternate magic, to match the builder's.
	PackageWriter writer(path, true);
	for (const PackageBuilder::Part& part : builder.parts())
		writer.writePart(part.type, part.data);
	writer.close();
	EXPECT_FALSE(writer.fail());
	EXPECT_EQ(fileBytes(path), builder.bytes());
}

TEST_F(PackageWriterTest, RoundTripsThroughTheReader)
{
	PackageBuilder builder;
	builder.part(kPartPackageHeader, std::string(32, '\0'))
		.part(kPartDependencies, std::string("\x01\x00", 2) + std::string(32, 'd'))
		.part(kPartFiles, std::string(5000, '\x7f'))
		.sign(wardex::test::SignatureForm::Curve);
	{
		PackageWriter writer(path);
		for (const PackageBuilder::Part& part : builder.parts())
			writer.writePart(part.type, part.data);
	}
	std::ifstream file(path, std::ios_base::binary);
	PackageReader reader(file, true);
	reader.wantedParts() = {kPartPackageHeader, kPartDependencies, kPartFiles, kPartSignature};
	EXPECT_EQ(reader.totalLength(), fileBytes(path).size());
	for (const PackageBuilder::Part& part : builder.parts()) {
		ASSERT_EQ(reader.nextPart(), part.type);
		if (part.type == kPartSignature) {
			// The signature is made with development keys, so a build with other keys finds none
			// valid.
			int expected = wardex::test::buildHasDevelopmentKeys() ? kSignatureCurve : kSignatureNone;
			EXPECT_EQ(reader.verifySignature(), expected);
			continue;
		}
		std::string data(reader.partLength(), '\0');
		reader.read(data.data(), std::streamsize(data.size()));
		EXPECT_EQ(data, part.data);
	}
	EXPECT_EQ(reader.nextPart(), -1);
}

TEST_F(PackageWriterTest, PackageWithoutPartsIsTheHeaderAlone)
{
	PackageWriter(path).close();
	// The explicit 8 keeps the zero bytes of the length in the string.
	EXPECT_EQ(fileBytes(path), std::string("\x1e\xf1\xd0\xba\0\0\0\0", 8));
	{
		PackageWriter destroyedOnly(path, true);
	}
	EXPECT_EQ(fileBytes(path), std::string("\xfb\x0f\x10\xa1\0\0\0\0", 8));
}

TEST_F(PackageWriterTest, UnwritablePathFailsQuietly)
{
	PackageWriter writer(root.path() + "/no/such/folder/x.pkg");
	EXPECT_TRUE(writer.fail());
	// Writing and closing after the failed open must do no harm, and must not clear the failure.
	writer.writePart(kPartFiles, "data");
	writer.close();
	EXPECT_TRUE(writer.fail());
}

}  // namespace
}  // namespace zt
