// The labels of network map elements: chosen, evaluated, expanded with the
// variables of what the element draws, and reported only when they change.
#include <gtest/gtest.h>

#include "base/schema/device_types.h"
#include "platform/bedrock/sanitizers.h"
#include "server/app/heap_return.h"
#include "server/calc/calc.h"
#include "server/netmap/element_placement.h"
#include "server/rules/function_rules.h"
#include "server/rules/network_map_element_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace rulestest {
namespace {

class ElementLabelsTest : public RulesTest {
protected:
	void SetUp() override
	{
		::testing::internal::CaptureStdout();  // the parser's self-test line
		start();
		::testing::internal::GetCapturedStdout();
		config()->mapDeviceLabel = "[Device.Name] [1 + 1]";
		config()->mapNetworkLabel = "net [Network.Name]";
		config()->mapLabelRefreshInterval = 0;
		deviceId = addNamed<Device>(kDevices, "core");
		networkId = addNamed<Network>(kNetworks, "lan");
	}
	template <class T>
	uint32_t addNamed(uint32_t number, const std::string& name)
	{
		ref<T> object(new T);
		object->name = name;
		return map(number)->add(object.get());
	}
	// A device as the server runs it, which can take services.
	uint32_t addDevice(const std::string& name)
	{
		ref<Device> device(static_cast<Device*>(map(kDevices)->newObject()));
		device->name = name;
		return map(kDevices)->add(device.get());
	}
	uint32_t element(uint32_t itemType, uint32_t itemID, const std::string& name = "e")
	{
		ref<NetworkMapElement> e(new NetworkMapElement);
		e->name = name;
		e->mapID = first<NetworkMap>(kNetMaps)->id;
		e->itemType = itemType;
		e->itemID = itemID;
		e->itemX = 10;  // off the grid search
		e->itemY = 10;
		message add;
		e->save(add, MASK_CLIENT);
		return looper.call({kElements}, zt::CMD_ADDOBJ, add).get<uint32_t>(zt::OBJ_ID);
	}
	std::string label(uint32_t id) { return static_cast<NetworkMapElement*>(map(kElements)->find(id))->label; }
	void rename(uint32_t number, uint32_t id, const std::string& name)
	{
		BaseObject* object = map(number)->find(id);
		object->name = name;
		map(number)->objectChanged(object, false);
	}
	// How often the element is reported changed from now on.
	ref<ObserverRecord> countReports(uint32_t id, int& count)
	{
		return map(kElements)->notifier().watch(id, [&count](BaseObject*, bool) { ++count; });
	}

	using message = zt::message;
	uint32_t deviceId = BADID, networkId = BADID;
};

TEST_F(ElementLabelsTest, ItemsWithoutExpressionsShowTheirTextAtOnce)
{
	EXPECT_EQ(label(element(kStaticItem, BADID, "rack")), "rack");
	EXPECT_EQ(label(element(kNetworkItem, networkId)), "net lan");
}

TEST_F(ElementLabelsTest, ADeviceLabelShowsOnceItsExpressionsHaveValues)
{
	const uint32_t id = element(kDeviceItem, deviceId);
	clock.advance(0);
	EXPECT_EQ(label(id), "core 2");
}

TEST_F(ElementLabelsTest, TheLabelFollowsTheObjectItDraws)
{
	const uint32_t device = element(kDeviceItem, deviceId);
	const uint32_t network = element(kNetworkItem, networkId);
	clock.advance(0);
	rename(kDevices, deviceId, "edge");
	rename(kNetworks, networkId, "wan");
	EXPECT_EQ(label(device), "edge 2");
	EXPECT_EQ(label(network), "net wan");
}

// An element drawn before its device or network came shows it from its add
// on, however the object comes (here the server's own add).
TEST_F(ElementLabelsTest, AnElementDrawnBeforeItsObjectShowsItFromItsAdd)
{
	const struct {
		uint32_t number, itemType;
		const char* shown;
	} cases[] = {{kDevices, kDeviceItem, "late 2"}, {kNetworks, kNetworkItem, "net late"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shown);
		auto add = [&](uint32_t id) {
			ref<BaseObject> object(map(c.number)->newObject());
			object->id = id;
			object->name = "late";
			return map(c.number)->add(object.get());
		};
		// An id that names nothing: that of an object that came and went.
		const uint32_t id = add(BADID);
		message remove;
		remove.insert(zt::OBJ_ID, id);
		ASSERT_EQ(zt::getError(looper.call({c.number}, zt::CMD_REMOVEOBJ, remove)), 0u);
		const uint32_t early = element(c.itemType, id);
		clock.advance(0);
		EXPECT_NE(label(early), c.shown);

		ASSERT_EQ(add(id), id);
		clock.advance(0);
		EXPECT_EQ(label(early), c.shown);
	}
}

// Every element that draws a device follows it, one changed since as well;
// one removed, or drawing something else now, no longer does.
TEST_F(ElementLabelsTest, EveryElementDrawingAnObjectFollowsIt)
{
	const uint32_t kept = element(kDeviceItem, deviceId), changed = element(kDeviceItem, deviceId);
	const uint32_t removed = element(kDeviceItem, deviceId), moved = element(kDeviceItem, deviceId);
	clock.advance(0);
	message set;
	set.insert(zt::OBJ_ID, changed);
	set.insert(zt::OBJ_NAME, std::string("renamed element"));
	ASSERT_EQ(zt::getError(looper.call({kElements}, zt::CMD_SETOBJ, set)), 0u);
	message move;
	move.insert(zt::OBJ_ID, moved);
	move.insert(key(TypeIndex::NetworkMapElement, "itemID"), addDevice("other"));
	ASSERT_EQ(zt::getError(looper.call({kElements}, zt::CMD_SETOBJ, move)), 0u);
	message remove;
	remove.insert(zt::OBJ_ID, removed);
	ASSERT_EQ(zt::getError(looper.call({kElements}, zt::CMD_REMOVEOBJ, remove)), 0u);
	clock.advance(0);
	int reports = 0;
	ref<ObserverRecord> counting = countReports(moved, reports);
	rename(kDevices, deviceId, "edge");
	EXPECT_EQ(label(kept), "edge 2");
	EXPECT_EQ(label(changed), "edge 2");
	EXPECT_EQ(label(moved), "other 2");
	EXPECT_EQ(reports, 0);
	EXPECT_EQ(map(kElements)->find(removed), nullptr);
}

// With every interval 0 the label is evaluated every 10 s, and a new round
// that gives the same text reports nothing.
TEST_F(ElementLabelsTest, AnUnchangedLabelIsNotReportedAgain)
{
	const uint32_t id = element(kDeviceItem, deviceId);
	clock.advance(0);
	int reports = 0;
	ref<ObserverRecord> counting = countReports(id, reports);
	for (int round = 0; round < 3; ++round)
		clock.advance(10000);
	EXPECT_EQ(reports, 0);
	rename(kDevices, deviceId, "edge");
	EXPECT_EQ(reports, 1);
	rename(kDevices, deviceId, "edge");
	EXPECT_EQ(reports, 1) << "the same name again";
}

// An add evaluates the labels of what it added alone, and a round evaluates
// none whose values still hold ("[1 + 1]" holds for ever).
TEST_F(ElementLabelsTest, AnAddOrARoundEvaluatesNoLabelWhoseValuesHold)
{
	constexpr int kDrawn = 20;
	uint64_t runs = CalcState::runsStarted();
	const uint32_t firstDevice = addDevice("d0");
	element(kDeviceItem, firstDevice);
	clock.advance(0);
	const uint64_t oneLabel = CalcState::runsStarted() - runs;
	ASSERT_GT(oneLabel, 0u);
	for (int i = 1; i < kDrawn; ++i)
		element(kDeviceItem, addDevice("d" + std::to_string(i)));
	clock.advance(0);
	struct Step {
		const char* what;
		std::function<void()> act;
		uint64_t labelsEvaluated;
	};
	const Step steps[] = {
		{"a service of a drawn device",
			[&] {
				Service service;
				service.deviceID = firstDevice;
				service.probeID = map(kProbes)->next(nullptr)->id;
				message add;
				service.save(add, MASK_CLIENT);
				add.remove(zt::OBJ_ID);
				zt::message reply = looper.call({kServices}, zt::CMD_ADDOBJ, add);
				ASSERT_EQ(zt::getError(reply), 0u) << zt::getErrorText(reply);
			},
			0},
		{"one more drawn device", [&] { element(kDeviceItem, addDevice("new")); }, 1},
		{"three rounds", [&] { clock.advance(3 * 10000); }, 0},
	};
	for (const Step& step : steps) {
		runs = CalcState::runsStarted();
		step.act();
		clock.advance(0);
		EXPECT_EQ(CalcState::runsStarted() - runs, step.labelsEvaluated * oneLabel) << step.what;
	}
}

TEST_F(ElementLabelsTest, ChangingAnElementStartsItsLabelAnew)
{
	const uint32_t id = element(kStaticItem, BADID, "rack");
	message set;
	set.insert(zt::OBJ_ID, id);
	set.insert(zt::OBJ_NAME, std::string("shelf"));
	ASSERT_EQ(zt::getError(looper.call({kElements}, zt::CMD_SETOBJ, set)), 0u);
	EXPECT_EQ(label(id), "shelf");
}

// Under the sanitizers their own allocator stands in for the C library's,
// whose figures this test reads.
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
// What a drawn device's label keeps between its rounds, beyond what a
// static item's element and the label's evaluations keep: ten thousand
// drawn devices hold the labels of all of them at once.
TEST_F(ElementLabelsTest, ADrawnDevicesLabelKeepsLittleBetweenRounds)
{
	constexpr size_t kDrawn = 200;
	// The default label's shape: variables on both sides of an expression.
	config()->mapDeviceLabel = "[Device.Name]\r\n[1 + 1][Device.ServicesDown]";
	CalcLanguage& language = SrvFunctions::of(map(kElements)->services())->language();
	std::vector<uint32_t> devices;
	// The evaluations the labels share, made beforehand: what they keep is
	// the expressions' own, not the labels'.
	std::vector<ref<CompiledExpr>> evaluations;
	for (size_t i = 0; i < kDrawn; ++i) {
		devices.push_back(addDevice("device" + std::to_string(i)));
		evaluations.push_back(language.compile(map(kDevices)->find(devices.back()), nullptr, "1 + 1"));
	}
	// The elements themselves, as a static item is drawn.
	element(kStaticItem, BADID, "rack");
	clock.advance(0);
	ASSERT_GT(heapFigures().inUse, 0u) << "the C library's allocator gives no figures";
	size_t before = heapFigures().inUse;
	for (size_t i = 0; i < kDrawn; ++i)
		element(kStaticItem, BADID, "rack");
	clock.advance(0);
	const size_t perElement = (heapFigures().inUse - before) / kDrawn;
	before = heapFigures().inUse;
	std::vector<uint32_t> drawn;
	for (uint32_t device : devices)
		drawn.push_back(element(kDeviceItem, device));
	clock.advance(0);
	clock.advance(10000);  // a round past the first
	const size_t perDrawn = (heapFigures().inUse - before) / kDrawn;
	EXPECT_EQ(label(drawn.back()), "device199\r\n2");
	// The label's template, values and place among the watched objects,
	// and the device's among the map's drawn ones. A label with its own
	// copies of the text, its parts and its results, a timer and a watch
	// of its own took over 1 KB; with a vector for its values, a string for
	// a text it had handed over and a list for each device's elements, some
	// 440 bytes; with a node of a map for each watch and each counted
	// device, some 365.
	EXPECT_LE(perDrawn - perElement, 340u) << perDrawn - perElement << " bytes a drawn device";
	// The element as a static item is drawn, and what the maps keep of its
	// add: with a font record of its own, some 1390 bytes.
	EXPECT_LE(perElement, 1350u) << perElement << " bytes an element";
}
#endif

}  // namespace
}  // namespace rulestest
