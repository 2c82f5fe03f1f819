// The touch-screen ADC: board options, conversions, result order and the
// extra conversion after full power-down.
#include <cstdint>
#include <memory>

#include "platform/kernel/models/adc_spi.h"
#include "tests/kernel/kernel_fixture.h"

namespace {

// Drives the touch-screen ADC module through its misc device against a model of the chip on the
// SPI bus. Each test loads the module under chosen board options, issues ioctls that fill a user
// buffer with four results, and compares them with the channel values set up beforehand. The model
// also records each transfer's bytes, which shows the power bits and extra conversions that the
// results alone would hide. The module must be gone before the model is destroyed.
constexpr unsigned convert = 0x40107801, convertPowered = 0x40107802;
constexpr unsigned long hasLcd = 0x8000, hasTsForAdc = 0x400000;

class TouchAdcTest : public KernelTest {
protected:
	void SetUp() override
	{
		KernelTest::SetUp();
		adc = std::make_unique<kstub::AdcSpiModel>();
		adc->setChannel(0xa0, 0x1001);
		adc->setChannel(0xe0, 0x0abc);
		adc->setChannel(0xf0, 0x1ffe);
		adc->setChannel(0x80, 0x0042);
	}
	// Each release is conditional because a test may never call load() or may end with a refused
	// load. Faults are read after the unload, so those raised while cleaning up count too.
	void TearDown() override
	{
		if (file)
			kh_file_release(file);
		if (result)
			kh_user_free(result);
		if (kh_module_is_loaded("touchadc"))
			kh_module_unload("touchadc");
		EXPECT_EQ(faults(), "");
		adc.reset();
		KernelTest::TearDown();
	}
	// Loads the module on a board that allows it and opens "ts"; result is
	// the user buffer the conversions are copied to.
	void load()
	{
		kh_set_board(0, hasTsForAdc);
		ASSERT_EQ(kh_module_load("touchadc"), 0);
		int opened = -1;
		file = kh_misc_open("ts", &opened);
		ASSERT_EQ(opened, 0);
		result = static_cast<uint32_t*>(kh_user_alloc(16));
	}
	long ioctl(unsigned cmd) { return kh_file_ioctl(file, cmd, reinterpret_cast<unsigned long>(result)); }

	std::unique_ptr<kstub::AdcSpiModel> adc;
	kh_file* file = nullptr;
	uint32_t* result = nullptr;
};

// The first row has both options set, which shows that the LCD option refuses the load even when
// the other is present.
TEST_F(TouchAdcTest, BoardOptionsDecideWhetherItLoads)
{
	struct Case {
		unsigned long options;
		int result;
		const char* line;
	} cases[] = {
		{hasLcd | hasTsForAdc, -1, "touchadc: invalid HW_OPT_HAS_LCD\n"},
		{0, -1, "touchadc: missing HW_OPT_HAS_TS_FOR_ADC\n"},
		{hasTsForAdc, 0, ""},
	};
	for (auto& c : cases) {
		kh_reset();
		kh_set_board(0, c.options);
		EXPECT_EQ(kh_module_load("touchadc"), c.result);
		EXPECT_EQ(log(), c.line);
	}
	// The last row left the module loaded, and these checks look at that instance.
	EXPECT_EQ(*kh_param_int("touchadc", "monitor_only"), 1);
	EXPECT_NE(kh_misc_minor("ts"), -1);
	EXPECT_TRUE(kh_misc_has_op("ts", "compat_ioctl"));
	EXPECT_FALSE(kh_misc_has_op("ts", "open"));
	kh_module_unload("touchadc");
	kh_reset();
	kh_set_board(0, hasTsForAdc);
	kh_fail_nth("misc_register", 1);
	EXPECT_EQ(kh_module_load("touchadc"), -16);
	EXPECT_EQ(log(), "touchadc: failed to register misc_register\n");
}

TEST_F(TouchAdcTest, ResultsComeInTheirOwnOrder)
{
	load();
	EXPECT_EQ(ioctl(convertPowered), 0);
	// 0xa4 result, 0xe4 result, then 0x84 before 0xf4.
	EXPECT_EQ(result[0], 0x1001u);
	EXPECT_EQ(result[1], 0x0abcu);
	EXPECT_EQ(result[2], 0x0042u);
	EXPECT_EQ(result[3], 0x1ffeu);
	// The channels are sent as a, e, f, 8, but the last two results are stored swapped: the fourth
	// byte sent, 0x84, fills result[2].
	ASSERT_EQ(adc->transfers().size(), 1u);
	EXPECT_EQ(adc->transfers()[0], (std::vector<uint8_t>{0xa4, 0xe4, 0xf4, 0x84}));
}

TEST_F(TouchAdcTest, TransfersPerCommand)
{
	load();
	// The order of steps matters, as the power state carries over. 0xa4 ends in power bits 00, so
	// the convert after it needs a throwaway transfer; 0xa6 does not, so a second convert takes
	// one.
	struct Step {
		unsigned cmd;
		size_t transfers;
		uint8_t first;
	} steps[] = {
		{convert, 2, 0xa6},  // from power state 0: one conversion thrown away
		{convert, 1, 0xa6},
		{convertPowered, 1, 0xa4},
		{convert, 2, 0xa6},
	};
	for (auto& s : steps) {
		size_t before = adc->transfers().size();
		EXPECT_EQ(ioctl(s.cmd), 0);
		EXPECT_EQ(adc->transfers().size() - before, s.transfers) << std::hex << s.cmd;
		EXPECT_EQ(adc->transfers().back()[0], s.first);
	}
}

TEST_F(TouchAdcTest, RefusedCommandsAndFailures)
{
	load();
	for (unsigned cmd : {0x40107800u, 0x40107803u, 0x40107804u, 0x40107901u, 0x20007801u})
		EXPECT_EQ(ioctl(cmd), -25) << std::hex << cmd;
	EXPECT_TRUE(adc->transfers().empty());
	kh_poison_user(result, 16);
	EXPECT_EQ(ioctl(convertPowered), -14);
	// The poison is lifted first, so that the next -14 can only come from the failing transfer.
	kh_poison_user(nullptr, 0);
	adc->failTransfers(true);
	EXPECT_EQ(ioctl(convertPowered), -14);
}

}  // namespace
