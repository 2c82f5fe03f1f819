// The map layers build over the schema: a typed map takes its names from its
// type and refuses by default; callback lists survive releases during a walk.
#include <gtest/gtest.h>

#include <memory>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "common/msgmap/typed_map.h"
#include "common/msgmap/undo.h"
#include "platform/courier/errors.h"

namespace {

class PlainTools : public TypedMsgMap<Tool> {};

TEST(MapsSmoke, TypedMapNamesAndRefusingDefaults)
{
	Common common;
	ref<PlainTools> tools(new PlainTools);
	EXPECT_EQ(tools->type, "Tool");
	EXPECT_EQ(tools->name, "Tools");
	EXPECT_FALSE(tools->ordered);
	EXPECT_EQ(tools->notifyMask, MASK_READ);

	ref<BaseObject> tool(tools->newObject());
	ASSERT_NE(dynamic_cast<Tool*>(tool.get()), nullptr);
	AMsgMap* map = tools.get();
	zt::message reply = map->doCmd(tool.get(), 7, {});
	EXPECT_TRUE(zt::isError(reply));
	EXPECT_EQ(zt::getErrorText(reply), objectError(map, "doCmd " + tool->describe() + " cmd:7 not implemented"));
	EXPECT_TRUE(zt::isError(map->doAdd(tool.get(), nullptr)));
	EXPECT_FALSE(zt::isError(AMsgMap().doAdd(tool.get(), nullptr)));
}

TEST(MapsSmoke, HistoryActionsIsOrderedAndRecordsNothing)
{
	Common common;
	ref<HistoryActions> history(new HistoryActions);
	EXPECT_EQ(history->name, "History Actions");
	EXPECT_TRUE(history->ordered);
	EXPECT_FALSE(history->isPersistent());
	EXPECT_FALSE(history->logsChanges());
	EXPECT_FALSE(history->hasNotes());
}

TEST(MapsSmoke, ListenerReleasingItsOwnRecordDuringTheWalk)
{
	ref<ListenerList> list(new ListenerList);
	std::vector<int> calls;
	ref<ListenerRecord> first, second;
	first = list->add([&](uint32_t, BaseObject*) {
		calls.push_back(1);
		first.reset();
	});
	second = list->add([&](uint32_t, BaseObject*) { calls.push_back(2); });
	list->fire(LISTEN_CHANGED, static_cast<BaseObject*>(nullptr));
	list->fire(LISTEN_CHANGED, static_cast<BaseObject*>(nullptr));
	EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
	EXPECT_EQ(list->size(), 1u);
	second.reset();
	EXPECT_TRUE(list->empty());
}

// The list goes first: its records are detached, not freed with it; each
// is freed with its last reference, its callback with it.
TEST(MapsSmoke, RecordOutlivingItsListIsFreedWithItsLastReference)
{
	auto captured = std::make_shared<int>(0);
	ref<ListenerList> list(new ListenerList);
	ref<ListenerRecord> kept = list->add([captured](uint32_t, BaseObject*) {});
	ref<ListenerRecord> other = list->add([captured](uint32_t, BaseObject*) {});
	ASSERT_EQ(captured.use_count(), 3);
	list.reset();
	EXPECT_EQ(captured.use_count(), 3) << "the records live on with their callbacks";
	other.reset();
	EXPECT_EQ(captured.use_count(), 2);
	ASSERT_TRUE(kept->callback);
	kept->callback(LISTEN_CHANGED, nullptr);
	kept.reset();
	EXPECT_EQ(captured.use_count(), 1) << "the last reference frees the record";
}

}  // namespace
