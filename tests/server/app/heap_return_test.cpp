// Giving memory back after a burst: when the resident memory grew enough to
// be worth a trim, and that a burst of small blocks freed around a few kept ones
// (so that the heap top cannot shrink) leaves the process's resident memory
// once the check ran, also when the burst was trimmed before it freed its
// blocks or was small beside the heap (within the checks of a minute).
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

// A burst of mib MiB in 1 KiB blocks, all written: the blocks.
std::vector<char*> burst(size_t mib)
{
	constexpr size_t kBlock = 1024;
	std::vector<char*> blocks(mib * kMiB / kBlock);
	for (char*& block : blocks) {
		block = new char[kBlock];
		std::fill(block, block + kBlock, char(1));
	}
	return blocks;
}

// Frees the burst's blocks but every 64th, which it returns: those keep the
// heap's top from shrinking, as blocks made to last during a burst do, so
// that only the pages between them can go back.
std::vector<char*> freeMostOf(std::vector<char*>& blocks)
{
	std::vector<char*> kept;
	for (size_t i = 0; i < blocks.size(); i++) {
		if (i % 64 == 0)
			kept.push_back(blocks[i]);
		else
			delete[] blocks[i];
	}
	blocks.clear();
	return kept;
}

void release(const std::vector<char*>& blocks)
{
	for (char* block : blocks)
		delete[] block;
}

// The checks of a minute, each as the timer makes it; how many trimmed.
unsigned checksOfAMinute(HeapReturn& heapReturn)
{
	unsigned trims = 0;
	for (unsigned i = 0; i < HeapReturn::kChecksPerSlowTurn; i++)
		trims += heapReturn.check() ? 1 : 0;
	return trims;
}

TEST(HeapReturnTest, GivesBackWhatABurstOfSmallBlocksLeftFree)
{
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	ASSERT_GT(residentBytes(), 0u) << "no resident size in /proc/self/statm";
	tuneAllocatorForServer();
	zt::ThinRunner runner;
	HeapReturn heapReturn(&runner);
	heapReturn.check();  // what the tests before left free
	std::vector<char*> blocks = burst(64);
	const std::vector<char*> kept = freeMostOf(blocks);
	const long afterBurst = residentKb();
	EXPECT_TRUE(heapReturn.check());
	EXPECT_LT(residentKb(), afterBurst - 32 * 1024) << "the freed burst stayed resident";
	EXPECT_FALSE(heapReturn.check()) << "nothing new to give back";
	release(kept);
	heapReturn.stop();
}

// A burst trimmed while it went on (its blocks still in use), as the check
// every few seconds meets a label round whose reads wait: what it frees
// afterwards leaves the resident memory where it was, and goes back within
// the checks of a minute.
TEST(HeapReturnTest, GivesBackWhatABurstFreedAfterItWasTrimmed)
{
	tuneAllocatorForServer();
	zt::ThinRunner runner;
	HeapReturn heapReturn(&runner);
	checksOfAMinute(heapReturn);  // what the tests before left free
	std::vector<char*> blocks = burst(64);
	EXPECT_TRUE(heapReturn.check()) << "the burst's growth was not trimmed";
	const std::vector<char*> kept = freeMostOf(blocks);
	const long afterBurst = residentKb();
	EXPECT_GE(checksOfAMinute(heapReturn), 1u);
	EXPECT_LT(residentKb(), afterBurst - 32 * 1024) << "what the burst freed after its trim stayed resident";
	release(kept);
	heapReturn.stop();
}

// A burst too small beside the process for a trim at once (a few MiB on a
// large store) goes back within the checks of a minute.
TEST(HeapReturnTest, GivesBackASmallBurstBesideALargeHeap)
{
	tuneAllocatorForServer();
	zt::ThinRunner runner;
	std::vector<char*> ballast = burst(96);  // the store, in use throughout
	HeapReturn heapReturn(&runner);
	heapReturn.start();
	std::vector<char*> blocks = burst(12);
	const std::vector<char*> kept = freeMostOf(blocks);
	const long afterBurst = residentKb();
	EXPECT_GE(checksOfAMinute(heapReturn), 1u);
	EXPECT_LT(residentKb(), afterBurst - 8 * 1024) << "the small burst stayed resident";
	release(kept);
	release(ballast);
	heapReturn.stop();
}
#endif

}  // namespace
