// The fonts of network map elements as a client reads them through ztc:
// elements drawn with the default font and one set to a font of its own
// each show their own record byte for byte, before and after the server
// restarts on the same store, and setting one element's font leaves the
// others' alone.
#include <gtest/gtest.h>

#include <string>

#include "base/schema/map_types.h"
#include "server/netmap/element_placement.h"
#include "tests/server/integration/monitoring_fixture.h"

namespace wardex::test {
namespace {

class ElementFontsTest : public MonitoringFixture {
protected:
	uint32_t draw(uint32_t mapId, uint32_t device, uint32_t x)
	{
		NetworkMapElement item;
		item.mapID = mapId;
		item.itemType = kDeviceItem;
		item.itemID = device;
		item.itemX = x;
		item.itemY = 40;
		return added(kElements, item);
	}
	std::string fontOf(uint32_t element)
	{
		return get(kElements, element).get<zt::Raw>(key(TypeIndex::NetworkMapElement, "itemFont")).bytes;
	}
};

TEST_F(ElementFontsTest, EachElementShowsItsOwnFontBeforeAndAfterARestart)
{
	NetworkMap map;
	map.name = "fonts";
	const uint32_t mapId = added(kNetMaps, map);
	const uint32_t first = draw(mapId, addDevice("first", "127.0.0.1"), 40);
	const uint32_t second = draw(mapId, addDevice("second", "127.0.0.2"), 140);
	const uint32_t third = draw(mapId, addDevice("third", "127.0.0.3"), 240);
	// A record no default holds: another height and face, a byte of each value.
	std::string own(kFontRecordSize, '\0');
	for (size_t i = 0; i < own.size(); i++)
		own[i] = char(0x80 + i);
	zt::message font;
	font.insert(key(TypeIndex::NetworkMapElement, "itemFont"), zt::Raw{own});
	ASSERT_EQ(set(kElements, second, font).status, 0);

	const std::string sans11 = defaultFont(DefaultFont::Sans11).str();
	const struct {
		uint32_t element;
		const std::string& font;
	} expected[] = {{first, sans11}, {second, own}, {third, sans11}};
	for (const auto& e : expected)
		EXPECT_EQ(fontOf(e.element), e.font) << "element " << e.element << " before the restart";

	ASSERT_EQ(setSettings(false, "data").status, 0);
	ASSERT_TRUE(waitState("applying settings: disabling: stopped")) << state();
	ASSERT_EQ(setSettings(true, "data").status, 0);
	ASSERT_TRUE(waitState("running"));
	for (const auto& e : expected)
		EXPECT_EQ(fontOf(e.element), e.font) << "element " << e.element << " after the restart";
}

}  // namespace
}  // namespace wardex::test
