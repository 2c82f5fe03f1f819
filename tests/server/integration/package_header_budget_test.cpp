// A package file's header is read within a budget: whatever length its
// architecture part claims, the server keeps a few dozen bytes of it at most
// and reads no more. A longer part reads as a damaged package does (version
// 0, no Version) with one log line, and the server goes on answering with
// its heap where it was, as the watcher sees the file and at the next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/package_format.h"
#include "platform/kitbag/version.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/map_items_fixture.h"
#include "tests/server/integration/map_paths.h"

namespace wardex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kPackageName = 0x106980;
constexpr uint32_t kPackageVersion = 0x106981;
constexpr uint32_t kPackageArch = 0x106982;
// More heap than this after a file was read is more than the file's own object.
constexpr uint64_t kHeapSlack = 4u << 20;

std::string little32(uint32_t value)
{
	std::string bytes(4, '\0');
	for (int i = 0; i < 4; i++)
		bytes[size_t(i)] = char(value >> (8 * i));
	return bytes;
}

std::string partHeader(uint16_t type, uint32_t length)
{
	return std::string{char(type), char(type >> 8)} + little32(length);
}

class PackageHeaderBudget : public MapItemsFixture {
protected:
	std::string files() { return dataDir() + "/files/"; }

	// A package named name whose architecture part claims claimed bytes, of
	// which written are there; the file then grows (sparse, zeros) to hold
	// the whole claim when whole. Made beside the files folder, then moved in.
	void place(const std::string& fileName, const std::string& name, uint32_t claimed, size_t written, bool whole)
	{
		std::string header(32, '\0');
		header.replace(0, name.size(), name);
		header.replace(16, 4, little32(zt::makeVersion(7, 1, zt::ReleaseKind::Final, 0)));
		std::string body = partHeader(zt::kPartPackageHeader, 32) + header +
			partHeader(zt::kPartArchitecture, claimed) + std::string(written, 'a');
		uint64_t total = body.size() - written + (whole ? uint64_t(claimed) : uint64_t(written));
		std::string bytes = little32(zt::kPackageMagic) + little32(uint32_t(total)) + body;
		const std::string beside = user(fileName);
		std::ofstream(beside, std::ios::binary) << bytes;
		if (whole)
			fs::resize_file(beside, zt::kPackageFileHeaderSize + total);
		ASSERT_EQ(std::rename(beside.c_str(), (files() + fileName).c_str()), 0);
	}
	// The File object's item once its package header was read as name's.
	zt::message readFile(const std::string& fileName, const std::string& name)
	{
		zt::message found;
		eventually(
			[&] {
				for (const zt::message& item : items(kFiles))
					if (item.get<std::string>(zt::OBJ_NAME) == fileName && item.get<std::string>(kPackageName) == name)
						found = item;
				return !found.empty();
			},
			30s, 100ms);
		return found;
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
	bool answers() { return runZtc({"call", "103", "--cmd", "0xfe0000", "--timeout", "10"}).status == 0; }
	static size_t occurrences(const std::string& text, const std::string& part)
	{
		size_t count = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
			count++;
		return count;
	}
	void restart()
	{
		EXPECT_EQ(wardex->stop(std::chrono::seconds(20)), 0) << "SIGTERM ends the server";
		wardex = startWardex();
		ASSERT_TRUE(wardex);
		ASSERT_TRUE(waitState("running")) << state() << wardex->report();
	}
};

// An architecture part claiming 512 MiB took the heap past 1 GiB, answered
// nobody for over 25 s and made the Files listing too large to send while
// the file stayed; 4 GiB aborted the server on the device at every start.
TEST_F(PackageHeaderBudget, AnArchitecturePartLongerThanAnyNameIsNotRead)
{
	const struct {
		const char* file;
		const char* name;
		uint32_t claimed;
		size_t written;
		bool whole;
	} cases[] = {
		{"arch64.tpk", "arch64", 64, 64, true}, {"arch64k.tpk", "arch64k", 65537, 65537, true},
		{"arch256m.tpk", "arch256m", 256u << 20, 0, true},   // sparse
		{"arch4g.tpk", "arch4g", 0xffffffffu, 8192, false},  // claims more than the file holds
	};
	const std::string none = zt::version2string(0);
	items(kFiles);  // whatever a first listing leaves behind is in the measure
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		const uint64_t heapBefore = heapInUse();
		ASSERT_NO_FATAL_FAILURE(place(c.file, c.name, c.claimed, c.written, c.whole));
		EXPECT_TRUE(answers()) << "the server answers while the file is read";
		zt::message file = readFile(c.file, c.name);
		ASSERT_FALSE(file.empty()) << wardex->report();
		EXPECT_EQ(file.get<std::string>(kPackageVersion), none) << "read as a damaged package";
		EXPECT_TRUE(file.get<std::string>(kPackageArch).empty())
			<< file.get<std::string>(kPackageArch).size() << " bytes of it kept";
		EXPECT_TRUE(answers());
		EXPECT_LT(heapInUse(), heapBefore + kHeapSlack);
		EXPECT_EQ(ztc({kFiles, "--all"}).status, 0);
		EXPECT_EQ(ztc({kVersions, "--all"}).status, 0);
		EXPECT_EQ(occurrences(wardex->log(), "claims " + std::to_string(c.claimed) + " bytes"), 1u) << wardex->report();
	}
	EXPECT_TRUE(names(kVersions).empty()) << "no Version from any of them";

	// At the next start every one is read again, the same way.
	ASSERT_NO_FATAL_FAILURE(restart());
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		EXPECT_EQ(readFile(c.file, c.name).get<std::string>(kPackageVersion), none);
		EXPECT_EQ(occurrences(wardex->log(), "claims " + std::to_string(c.claimed) + " bytes"), 1u);
	}
	EXPECT_TRUE(answers());
	EXPECT_EQ(ztc({kFiles, "--all"}).status, 0);
	EXPECT_EQ(ztc({kVersions, "--all"}).status, 0);
}

}  // namespace
}  // namespace wardex::test
