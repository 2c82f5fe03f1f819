// Giving memory back after a burst: when the free heap grew enough to be
// worth a trim, and that a burst of small blocks freed around a few kept ones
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
	size_t inUse, freeHeld, floor;
	bool worth;
};

const TrimCase kTrimCases[] = {
	{"a steady server with little free", 20 * kMiB, 2 * kMiB, 0, false},
	{"a burst left much free", 20 * kMiB, 200 * kMiB, 0, true},
	{"what the last trim left free counts no more", 20 * kMiB, 200 * kMiB, 199 * kMiB, false},
	{"a new burst after a trim", 20 * kMiB, 260 * kMiB, 200 * kMiB, true},
	{"free heap small beside a large store", 400 * kMiB, 60 * kMiB, 0, false},
	{"free heap below what the floor was", 20 * kMiB, 1 * kMiB, 5 * kMiB, false},
};

TEST(HeapReturnTest, TrimsOnlyWhenTheFreeHeapGrewEnough)
{
	for (const TrimCase& c : kTrimCases)
		EXPECT_EQ(worthTrimming(HeapFigures{c.inUse, c.freeHeld}, c.floor), c.worth) << c.name;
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
