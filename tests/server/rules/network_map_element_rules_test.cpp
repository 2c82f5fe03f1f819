// Command 20 of the server's Network Map Elements map: who may ask, what each
// kind of element answers, and a device tooltip that waits for its
// expressions and is dropped when its requester leaves.
#include <gtest/gtest.h>

#include "base/schema/device_types.h"
#include "server/labels/template_vars.h"
#include "server/netmap/element_placement.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

using zt::message;

// The fixture sends the tooltip command through the looper and advances the clock by hand, so a
// test can look at the state between a request and the evaluation that answers it. element() adds
// straight to the map, tooltip() returns the immediate reply for a chosen connection, and
// answered() reads what reached that connection.
class ElementTooltipsTest : public RulesTest {
protected:
	void SetUp() override
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		start();
		::testing::internal::GetCapturedStdout();
		ref<Device> device(new Device);
		device->name = "core";
		device->pwd = "secret";
		deviceId = map(kDevices)->add(device.get());
		// One template mixes a variable, an expression that needs an evaluation, a field that must
		// not be shown and text that is no expression, so a single expected string covers all
		// four.
		config()->mapDeviceTooltip = "[Device.Name] [1 + 1] [Device.Password] [1 +]";
	}

	uint32_t element(uint32_t type, uint32_t itemType, uint32_t itemID, const std::string& name = "e")
	{
		ref<NetworkMapElement> e(new NetworkMapElement);
		e->name = name;
		e->type = type;
		e->itemType = itemType;
		e->itemID = itemID;
		return map(kElements)->add(e.get());
	}
	// The default bits are the ones the command asks for. An empty message returned means that
	// nothing was answered yet, not that the request failed.
	message tooltip(uint32_t id, uint32_t bits = 512, uint32_t connection = 0x10001)
	{
		message m;
		m.insert(zt::OBJ_ID, id);
		return looper.call({kElements}, kElementTooltipCommand, m, bits, {connection});
	}
	SrvNetworkMapElements& elements() { return *static_cast<SrvNetworkMapElements*>(map(kElements)); }
	// The replies sent to connection, their OBJ_NAME texts.
	std::vector<std::string> answered(uint32_t connection)
	{
		// Only messages marked as replies count, so a change notification to the same connection
		// is not taken for a tooltip.
		std::vector<std::string> out;
		for (const message& m : looper.to({connection}))
			if (m.get<bool>(zt::SYS_IS_REPLY))
				out.push_back(m.get<std::string>(zt::OBJ_NAME));
		return out;
	}

	uint32_t deviceId = BADID;
};

TEST_F(ElementTooltipsTest, TheCommandNeedsBit512AndAKnownElement)
{
	const uint32_t known = element(0, kStaticItem, BADID);
	struct Case {
		uint32_t id;
		uint32_t bits;
		uint32_t error;
	};
	// The second case shows that other permission bits do not stand in for 512, even on an element
	// that exists.
	const Case cases[] = {
		{known, 512, 0},
		{known, 128 | 64, zt::ERR_NOT_PERMITTED},
		{12345, 512, zt::ERR_NOT_FOUND},
		{BADID, 512, zt::ERR_NOT_FOUND},
	};
	for (const Case& c : cases)
		EXPECT_EQ(zt::getError(tooltip(c.id, c.bits)), c.error) << c.id << " bits " << c.bits;
	EXPECT_EQ(elements().notifyMask, MASK_READ | MASK_DELTA);
}

TEST_F(ElementTooltipsTest, StaticItemsAndLinksAnswerAtOnce)
{
	EXPECT_EQ(tooltip(element(0, kStaticItem, BADID, "rack")).get<std::string>(zt::OBJ_NAME), "Static: rack");
	EXPECT_EQ(tooltip(element(kLinkElement, 0, BADID)).get<std::string>(zt::OBJ_NAME), "");
}

// The password shows as the mask; an expression that does not parse stays
// as written.
TEST_F(ElementTooltipsTest, ADeviceTooltipAnswersOnceItsExpressionsHaveValues)
{
	const uint32_t id = element(0, 0, deviceId);
	EXPECT_TRUE(tooltip(id).empty()) << "no reply before the evaluation";
	EXPECT_EQ(elements().pendingTooltips(), 1u);
	// Advancing by 0 runs what is already due without moving the time on; the waiting reply is
	// sent from there.
	clock.advance(0);
	EXPECT_EQ(answered(0x10001), std::vector<std::string>{std::string("core 2 ") + kPasswordMask + " [1 +]"});
	EXPECT_EQ(elements().pendingTooltips(), 0u);
}

TEST_F(ElementTooltipsTest, ATooltipForADepartedConnectionIsDropped)
{
	const uint32_t id = element(0, 0, deviceId);
	tooltip(id, 512, 0x10001);
	// Both connections ask about the same element, so the one tooltip left after the departure
	// shows that requests are kept per requester.
	tooltip(id, 512, 0x10002);
	looper.departed(0x10001);
	EXPECT_EQ(elements().pendingTooltips(), 1u);
	clock.advance(0);
	EXPECT_TRUE(answered(0x10001).empty());
	EXPECT_EQ(answered(0x10002).size(), 1u);
}

TEST_F(ElementTooltipsTest, OtherCommandsTakeTheStandardWay)
{
	const uint32_t id = element(0, kStaticItem, BADID);
	message get;
	get.insert(zt::OBJ_ID, id);
	EXPECT_EQ(looper.call({kElements}, zt::CMD_GETOBJ, get, zt::PERM_READ).get<uint32_t>(zt::OBJ_ID), id);
	// With every permission bit set and no fields sent, the refusal can only be about the missing
	// id.
	EXPECT_EQ(zt::getError(looper.call({kElements}, 21, {}, 0xffffffff)), zt::ERR_MISSING_ID);
}

}  // namespace
}  // namespace rulestest
