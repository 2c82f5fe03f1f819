// The watchdog device as a program uses it: open, feed, magic close, and
// the reset-cause ioctl.
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/kernel/models/system_control.h"
#include "tests/kernel/kernel_fixture.h"

namespace {

// Exercises the watchdog module through file operations on its misc device, with a model of the
// system control registers underneath. Opening starts the timer, writes and the keep-alive ioctl
// restart it, and closing stops it only after a magic character. The tests read the registers, the
// restart count and the log to see what the driver did. The model must exist before the module
// loads and outlive its unload.
constexpr unsigned getSupport = 0x40285700, keepAlive = 0x40045705, getTimeout = 0x40045707, resetCause = 0x20005201;

class WatchdogTest : public KernelTest {
protected:
	void SetUp() override
	{
		KernelTest::SetUp();
		soc = std::make_unique<kstub::SystemControlModel>();
		soc->set(0x120, 0x1234);  // low half of the control word must survive
		ASSERT_EQ(kh_module_load("socwatchdog"), 0);
	}
	void TearDown() override
	{
		// The unload is unconditional, so every test has to end with the module loaded.
		kh_module_unload("socwatchdog");
		EXPECT_EQ(faults(), "");
		soc.reset();
		KernelTest::TearDown();
	}
	kh_file* open()
	{
		int result = -1;
		kh_file* f = kh_misc_open("watchdog", &result);
		EXPECT_EQ(result, 0);
		return f;
	}
	// The length comes from strlen, so "" makes a real write of zero bytes.
	long write(kh_file* f, const char* text) { return kh_file_write(f, text, std::strlen(text)); }
	// Memory the device can copy to, from the arena.
	template <typename T>
	T* user()
	{
		return static_cast<T*>(kh_user_alloc(sizeof(T)));
	}

	std::unique_ptr<kstub::SystemControlModel> soc;
};

TEST_F(WatchdogTest, OpenStartsTheTimerAndASecondOpenIsBusy)
{
	EXPECT_EQ(kh_misc_minor("watchdog"), 130);
	EXPECT_FALSE(kh_misc_has_op("watchdog", "read"));
	kh_file* f = open();
	EXPECT_EQ(log(), "soc_wdt_enable\n");
	// The period 1000 fills the upper half and 0x80 is added to the lower one: 0x03e80000 | 0x1234
	// | 0x80 = 0x03e812b4.
	EXPECT_EQ(soc->get(0x120), (1000u << 16) | 0x1234 | 0x80);
	EXPECT_EQ(soc->get(0x124), 15000u);
	EXPECT_EQ(soc->restarts(), 1);
	int result = 0;
	EXPECT_EQ(kh_misc_open("watchdog", &result), nullptr);
	EXPECT_EQ(result, -16);
	EXPECT_EQ(kh_file_release(f), 0);
	EXPECT_TRUE(soc->timerRunning());  // no magic character: it keeps running
	kh_file* again = open();
	kh_file_release(again);
}

// Each write of at least one byte decides the flag afresh: "V" then "x" clears it, while "xxV"
// sets it wherever the V stands.
TEST_F(WatchdogTest, MagicCloseStopsTheTimerOnlyIfTheLastWriteHadIt)
{
	struct Case {
		const char* writes[2];
		bool stopped;
	} cases[] = {
		{{"xxV", nullptr}, true}, {{"V", "x"}, false}, {{"V", ""}, true},  // a zero-length write leaves the flag alone
	};
	for (auto& c : cases) {
		// A disable line left by an earlier row would otherwise be found for this one.
		kh_log_clear();
		kh_file* f = open();
		for (const char* w : c.writes) {
			if (w) {
				EXPECT_EQ(write(f, w), long(std::strlen(w)));
			}
		}
		kh_file_release(f);
		EXPECT_EQ(!soc->timerRunning(), c.stopped) << c.writes[0];
		EXPECT_EQ(log().find("soc_wdt_disable\n") != std::string::npos, c.stopped);
	}
}

TEST_F(WatchdogTest, WritesFeedTheTimerAndBadBuffersAreRefused)
{
	kh_file* f = open();
	write(f, "a");
	// Opening counts as the first restart and the one-byte write as the second; the empty write
	// adds none.
	EXPECT_EQ(soc->restarts(), 2);
	EXPECT_EQ(write(f, ""), 0);
	EXPECT_EQ(soc->restarts(), 2);
	char* buf = user<char>();
	kh_poison_user(buf, 1);
	EXPECT_EQ(kh_file_write(f, buf, 1), -14);
	kh_user_free(buf);
	kh_file_release(f);
}

TEST_F(WatchdogTest, Ioctls)
{
	kh_file* f = open();
	// Two 32-bit words and 32 characters make 40 bytes, the 0x28 in the size field of getSupport.
	struct Info {
		uint32_t options, firmware;
		char identity[32];
	}* info = user<Info>();
	// The filler shows that the driver itself writes the zeros after the identity text.
	std::memset(info, 0x55, sizeof *info);
	EXPECT_EQ(kh_file_ioctl(f, getSupport, reinterpret_cast<unsigned long>(info)), 0);
	EXPECT_EQ(info->options, 0x8000u);
	EXPECT_EQ(info->firmware, 0u);
	EXPECT_EQ(std::memcmp(info->identity, "SoC WDT\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32), 0);
	int32_t* timeout = user<int32_t>();
	EXPECT_EQ(kh_file_ioctl(f, getTimeout, reinterpret_cast<unsigned long>(timeout)), 0);
	EXPECT_EQ(*timeout, 15000);
	EXPECT_EQ(kh_file_ioctl(f, keepAlive, 0), 0);
	// One restart from open and one from keep-alive: the two queries in between do not feed the
	// timer.
	EXPECT_EQ(soc->restarts(), 2);
	for (unsigned refused : {0x80045706u /* set timeout */, 0x40045701u /* status */, 0x40045704u})
		EXPECT_EQ(kh_file_ioctl(f, refused, reinterpret_cast<unsigned long>(timeout)), -25) << std::hex << refused;
	kh_poison_user(timeout, 4);
	EXPECT_EQ(kh_file_ioctl(f, getTimeout, reinterpret_cast<unsigned long>(timeout)), -14);
	EXPECT_EQ(kh_file_ioctl(f, getSupport, 0), -14);
	kh_user_free(info);
	kh_user_free(timeout);
	kh_file_release(f);
}

// The cause comes back as the ioctl's return value, not through a pointer, and reading it clears
// it, so the second call gives 0. One tick short of 15000 the timer still runs. A register value
// of 0x4 gives -1 and is cleared as well.
TEST_F(WatchdogTest, ResetCauseAfterAnExpiry)
{
	kh_file* f = open();
	EXPECT_EQ(kh_file_ioctl(f, resetCause, 0), 0);
	soc->tick(14999);
	EXPECT_TRUE(soc->timerRunning());
	soc->tick(1);  // nobody fed it: the system resets
	EXPECT_EQ(kh_file_ioctl(f, resetCause, 0), 2);
	EXPECT_EQ(kh_file_ioctl(f, resetCause, 0), 0);
	soc->set(0x038, 0x4);
	EXPECT_EQ(kh_file_ioctl(f, resetCause, 0), -1);
	EXPECT_EQ(soc->get(0x038), 0u);
	kh_file_release(f);
}

TEST_F(WatchdogTest, UnloadLeavesARunningTimerRunning)
{
	kh_file* f = open();
	kh_file_release(f);
	kh_module_unload("socwatchdog");
	EXPECT_TRUE(soc->timerRunning());
	EXPECT_EQ(kh_misc_minor("watchdog"), -1);
	// TearDown unloads the module again, so it has to be back by then.
	ASSERT_EQ(kh_module_load("socwatchdog"), 0);
}

}  // namespace
