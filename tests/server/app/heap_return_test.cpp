// Giving memory back after a burst: when the resident memory grew enough to
// be worth a trim, and that a burst of small blocks freed around a few kept ones
// (so that the heap top cannot shrink) leaves the process's resident memory
// once the check ran.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/bedrock/sanitizers.h"
#include "platform/courier/runner.h"
#include "server/app/heap_return.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

struct TrimCase {
	const char* name;
	size_t resident, floor;
	bool worth;
};

const TrimCase kTrimCases[] = {
	{"a steady server", 22 * kMiB, 20 * kMiB, false},
	{"a burst grew the resident memory much", 220 * kMiB, 20 * kMiB, true},
	{"what the last trim left resident counts no more", 220 * kMiB, 219 * kMiB, false},
	{"a new burst after a trim", 280 * kMiB, 220 * kMiB, true},
	{"a few MiB beside a large store", 460 * kMiB, 400 * kMiB, false},
	{"below what the floor was", 18 * kMiB, 25 * kMiB, false},
	{"less than a few MiB on a small server", 7 * kMiB, 4 * kMiB, false},
};

TEST(HeapReturnTest, TrimsOnlyWhenTheResidentMemoryGrewEnough)
{
	for (const TrimCase& c : kTrimCases)
		EXPECT_EQ(worthTrimming(c.resident, c.floor), c.worth) << c.name;
}

// Under the sanitizers their own allocator stands in for the C library's,
// which is the one this test watches give memory back: there it has nothing
// to show and is left out of the build.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
long residentKb()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
		if (line.rfind("VmRSS:", 0) == 0)
			return std::stol(line.substr(6));
	return 0;
}

TEST(HeapReturnTest, GivesBackWhatABurstOfSmallBlocksLeftFree)
{
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	ASSERT_GT(residentBytes(), 0u) << "no resident size in /proc/self/statm";
	tuneAllocatorForServer();
	zt::ThinRunner runner;
	HeapReturn heapReturn(&runner);
	heapReturn.check();  // what the tests before left free
	// 64 MiB in 1 KiB blocks, every 64th kept: no page of the burst is free
	// at the heap's top, only between the kept blocks.
	constexpr size_t kBlock = 1024, kBlocks = 64 * kMiB / kBlock;
	std::vector<char*> blocks(kBlocks);
	for (char*& block : blocks) {
		block = new char[kBlock];
		std::fill(block, block + kBlock, char(1));
	}
	std::vector<char*> kept;
	for (size_t i = 0; i < kBlocks; i++) {
		if (i % 64 == 0)
			kept.push_back(blocks[i]);
		else
			delete[] blocks[i];
	}
	const long afterBurst = residentKb();
	EXPECT_TRUE(heapReturn.check());
	EXPECT_LT(residentKb(), afterBurst - 32 * 1024) << "the freed burst stayed resident";
	EXPECT_FALSE(heapReturn.check()) << "nothing new to give back";
	for (char* block : kept)
		delete[] block;
	heapReturn.stop();
}
#endif

}  // namespace
