// LED trigger groups: proportional lighting of the bound triggers, and
// unloading that leaves other drivers' triggers alone.
#include <string>

#include "tests/kernel/kernel_fixture.h"

namespace {

class LedBankTest : public KernelTest {
protected:
	void SetUp() override
	{
		KernelTest::SetUp();
		ASSERT_EQ(kh_module_load("ledbank"), 0);
	}
	void TearDown() override
	{
		if (kh_module_is_loaded("ledbank"))
			kh_module_unload("ledbank");
		EXPECT_EQ(faults(), "");
		KernelTest::TearDown();
	}
	// An LED "ledN" bound to each given trigger of group 1.
	void bind(std::initializer_list<int> triggers)
	{
		for (int t : triggers) {
			std::string led = "led" + std::to_string(t);
			ASSERT_EQ(kh_led_add(led.c_str()), 0);
			ASSERT_EQ(kh_led_bind(led.c_str(), ("group1." + std::to_string(t)).c_str()), 0);
		}
	}
	static std::string lit(std::initializer_list<int> triggers)
	{
		std::string out;
		for (int t : triggers)
			out += kh_led_brightness(("led" + std::to_string(t)).c_str()) == 255 ? '1' : '0';
		return out;
	}
};

TEST_F(LedBankTest, RegistersFourGroupsOfEightTriggers)
{
	for (int g = 0; g < 4; g++) {
		EXPECT_TRUE(kh_led_exists(("group" + std::to_string(g)).c_str()));
		for (int t = 0; t < 8; t++)
			EXPECT_TRUE(kh_led_trigger_exists(("group" + std::to_string(g) + "." + std::to_string(t)).c_str()));
	}
	EXPECT_FALSE(kh_led_trigger_exists("group0.8"));
}

TEST_F(LedBankTest, BrightnessLightsBoundTriggersInProportion)
{
	bind({0, 2, 5, 7});
	struct Case {
		int brightness;
		const char* lit;
	} cases[] = {{0, "0000"}, {1, "1000"}, {63, "1000"}, {64, "1100"}, {127, "1100"}, {128, "1110"}, {191, "1110"},
		{192, "1111"}, {255, "1111"}};
	for (auto& c : cases) {
		kh_led_set("group1", c.brightness);
		EXPECT_EQ(lit({0, 2, 5, 7}), c.lit) << c.brightness;
	}
}

TEST_F(LedBankTest, OneBoundTriggerAndNone)
{
	kh_led_set("group1", 200);  // nothing bound: nothing happens
	bind({5});
	kh_led_set("group1", 1);
	EXPECT_EQ(lit({5}), "1");  // trigger 5 is the first bound one
	kh_led_set("group1", 0);
	EXPECT_EQ(lit({5}), "0");
	kh_led_set("group2", 255);
	EXPECT_EQ(lit({5}), "0");
}

TEST_F(LedBankTest, UnloadRemovesOnlyWhatItRegistered)
{
	kh_module_unload("ledbank");
	kh_reset();
	ASSERT_EQ(kh_led_trigger_add("group2.3"), 0);  // another driver's trigger of that name
	ASSERT_EQ(kh_led_add("group3"), 0);
	ASSERT_EQ(kh_module_load("ledbank"), 0);  // its own registrations that fail are ignored
	kh_module_unload("ledbank");
	EXPECT_TRUE(kh_led_trigger_exists("group2.3"));
	EXPECT_TRUE(kh_led_exists("group3"));
	EXPECT_FALSE(kh_led_trigger_exists("group2.4"));
	EXPECT_FALSE(kh_led_exists("group2"));
	EXPECT_EQ(faults(), "");
}

}  // namespace
