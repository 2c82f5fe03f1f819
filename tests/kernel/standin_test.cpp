// The kernel stand-in itself: module loading and exported symbols, the log,
// the target's numbers, failure injection and leak accounting, user copies,
// and the lock checks.
#include <cstdint>
#include <map>
#include <string>

#include "platform/bedrock/sanitizers.h"
#include "tests/kernel/kernel_fixture.h"

namespace {

// The layout in which khprobe exports its table of numbers, an array ended by an entry whose name
// is null. The test casts the untyped symbol to it, so the members and their order must match the
// module's own definition.
struct Constant {
	const char* name;
	long value;
};

using StandinTest = KernelTest;

TEST_F(StandinTest, LoadRunsStartAndExportsSymbolsOnlyWhileLoaded)
{
	EXPECT_EQ(kh_symbol("khprobe_constants"), nullptr);
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	EXPECT_NE(kh_symbol("khprobe_constants"), nullptr);
	EXPECT_EQ(log(), "<6>khprobe: up on 00:0c:42:ab:cd:ef, 100%\n");
	kh_module_unload("khprobe");
	EXPECT_EQ(kh_symbol("khprobe_constants"), nullptr);
	EXPECT_EQ(kh_live_blocks(), 0u);
	EXPECT_EQ(faults(), "");
}

TEST_F(StandinTest, NumbersAreTheTargetsNotTheHosts)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	// 77 and 150 are the values of MIPS Linux, where x86 has 74 and 115, so an x86 host's headers
	// leaking into the module would show here. The first four errno values agree on both and prove
	// nothing about that.
	std::map<std::string, long> expected = {
		{"EFAULT", 14},
		{"EBUSY", 16},
		{"EINVAL", 22},
		{"ENOTTY", 25},
		{"EBADMSG", 77},
		{"EINPROGRESS", 150},
		{"WDIOC_GETSUPPORT", 0x40285700},
		{"IO_R_1", 0x20005201},
	};
	auto* table = static_cast<const Constant*>(kh_symbol("khprobe_constants"));
	size_t seen = 0;
	// at() throws on a name the map lacks, and the count after the loop catches a table that ends
	// early.
	for (; table->name; table++, seen++)
		EXPECT_EQ(table->value, expected.at(table->name)) << table->name;
	EXPECT_EQ(seen, expected.size());
	kh_module_unload("khprobe");
}

TEST_F(StandinTest, PanicAbandonsTheStart)
{
	EXPECT_EQ(kh_module_load_args("khprobe", "panic_on_load=3"), KH_PANICKED);
	EXPECT_EQ(log(), "Kernel panic - not syncing: khprobe: asked to stop 3\n");
	EXPECT_FALSE(kh_module_is_loaded("khprobe"));
}

TEST_F(StandinTest, NthAllocationFailsAndNothingIsLeft)
{
	// Failing the second allocation is the harder case: the start has to free the first one before
	// it returns -12 (ENOMEM).
	for (int nth : {1, 2}) {
		kh_reset();
		kh_fail_nth("alloc", nth);
		EXPECT_EQ(kh_module_load("khprobe"), -12) << nth;
		EXPECT_EQ(kh_live_bytes(), 0u) << nth;
	}
	kh_reset();
	kh_fail_nth("request_irq", 1);
	EXPECT_EQ(kh_module_load("khprobe"), -16);
	EXPECT_EQ(kh_live_bytes(), 0u);
}

TEST_F(StandinTest, UserCopyOfPoisonedRangeIsBadAddress)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	using GetUser = int (*)(const uint32_t*, uint32_t*);
	auto getUser = reinterpret_cast<GetUser>(kh_symbol("khprobe_get_user"));
	auto* user = static_cast<uint32_t*>(kh_user_alloc(16));
	user[0] = 0x1234;
	uint32_t value = 0;
	EXPECT_EQ(getUser(user, &value), 0);
	EXPECT_EQ(value, 0x1234u);
	// The same pointer was readable a moment ago, so the -14 (EFAULT) comes from the poison alone.
	kh_poison_user(user, 16);
	EXPECT_EQ(getUser(user, &value), -14);
	EXPECT_EQ(getUser(nullptr, &value), -14);
	kh_user_free(user);
	kh_module_unload("khprobe");
}

TEST_F(StandinTest, InterruptsAndTaskletsRunWhenTheHarnessSays)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	auto runs = reinterpret_cast<int (*)()>(kh_symbol("khprobe_tasklet_runs"));
	kh_irq_raise(7);
	// Raising the interrupt just marks it pending. The handler and the tasklet it schedules run
	// inside kh_run_pending(), which returns how many items it ran.
	EXPECT_EQ(runs(), 0);
	EXPECT_EQ(kh_run_pending(), 2);  // the handler, then its tasklet
	EXPECT_EQ(runs(), 1);
	kh_module_unload("khprobe");
	// The probe shares a lock between its handler and its tasklet with only
	// bottom halves disabled: the check a lock validator makes sees it.
	EXPECT_NE(faults().find("spin lock shared_lock used in an interrupt handler"), std::string::npos) << faults();
}

// Looks up an exported function and casts it to F, which nothing checks against the real
// signature. The module has to be loaded: otherwise kh_symbol() gives null and calling the result
// crashes.
template <typename F>
F symbol(const char* name)
{
	return reinterpret_cast<F>(kh_symbol(name));
}

TEST_F(StandinTest, EveryLoadStartsFromFreshStaticData)
{
	// If static data survived the unload, the second pass would read 2.
	for (int i = 0; i < 2; i++) {
		ASSERT_EQ(kh_module_load("khprobe"), 0);
		EXPECT_EQ(symbol<int (*)()>("khprobe_loads")(), 1);
		kh_module_unload("khprobe");
	}
	// An unknown parameter and a value that is no number both give -22 (EINVAL), with nothing left
	// loaded or allocated.
	EXPECT_EQ(kh_module_load_args("khprobe", "no_such_parameter=1"), -22);
	EXPECT_EQ(kh_module_load_args("khprobe", "panic_on_load=x"), -22);
	EXPECT_FALSE(kh_module_is_loaded("khprobe"));
	EXPECT_EQ(kh_live_bytes(), 0u);
}

TEST_F(StandinTest, WorkRunsOnceHoweverOftenQueued)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	EXPECT_EQ(symbol<int (*)()>("khprobe_queue_work")(), 1);
	EXPECT_EQ(kh_run_pending(), 1);
	EXPECT_EQ(symbol<int (*)()>("khprobe_work_runs")(), 1);
	kh_module_unload("khprobe");
}

TEST_F(StandinTest, SemaphoreGivenBackTwiceIsAFault)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	EXPECT_EQ(symbol<int (*)()>("khprobe_semaphore_misuse")(), 1);
	EXPECT_EQ(faults(), "up() on a semaphore that was not taken\n");
	kh_module_unload("khprobe");
}

TEST_F(StandinTest, GpioLinesPlatformDevicesAndNetworkDevices)
{
	ASSERT_EQ(kh_module_load("khprobe"), 0);
	kh_gpio_input(8, 1);
	EXPECT_EQ(symbol<int (*)()>("khprobe_wire_board")(), 1);
	EXPECT_TRUE(kh_gpio_is_requested(10));
	EXPECT_EQ(kh_gpio_level(10), 1);
	EXPECT_EQ(kh_platform_device_count("i2c-gpio"), 1);
	unsigned long size = 0;
	auto* data = static_cast<const uint8_t*>(kh_platform_data("i2c-gpio", 0, &size));
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(size, 20u);
	EXPECT_EQ(data[0], 3);
	EXPECT_EQ(data[4], 4);
	symbol<void (*)()>("khprobe_unwire_board")();
	EXPECT_FALSE(kh_gpio_is_requested(10));
	EXPECT_EQ(kh_platform_device_count("i2c-gpio"), 0);
	void* eth = kh_netdev_add("eth0");
	auto find = symbol<void* (*)(const char*)>("khprobe_netdev");
	EXPECT_EQ(find("eth0"), eth);
	EXPECT_EQ(find("eth1"), nullptr);
	kh_module_unload("khprobe");
	// eth0 is still registered here, so a device added by the harness does not count as a live
	// allocation.
	EXPECT_EQ(kh_live_bytes(), 0u);
	EXPECT_EQ(faults(), "");
}

#if defined(WARDEX_ADDRESS_SANITIZER)
// Arena memory is poisoned outside live allocations, so AddressSanitizer
// sees a driver overrun its buffer or use one after freeing it.
TEST_F(StandinTest, OverrunAndUseAfterFreeOfArenaMemoryAreCaught)
{
	// A child that starts afresh, not one that inherits earlier module images.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// volatile keeps the compiler from dropping stores whose result is not used. Index 100 is the
	// first byte past the 100 requested.
	auto* p = static_cast<volatile char*>(kh_user_alloc(100));
	EXPECT_DEATH(p[100] = 1, "heap-buffer-overflow|use-after-poison");
	kh_user_free(const_cast<char*>(p));
	EXPECT_DEATH(p[0] = 1, "use-after-poison");
}
#endif

}  // namespace
