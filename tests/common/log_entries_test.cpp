// The event log map: what addEntry makes, the caps of 10000 entries and of
// their bytes with the oldest leaving first, and that clients can read the log but not change it.
#include <gtest/gtest.h>

#include "common/maps/log_entries.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using maptest::request;
using zt::message;

// The map answers to number 73 both as its own id and at the looper, so a test can either call its
// methods directly or send it a command through the path {73}.
class LogEntriesTest : public maptest::MapTest {
protected:
	LogEntriesTest()
	{
		log->id = 73;
		looper.addHandler(73, log.get());
	}

	// Members are destroyed in reverse order of declaration, so the looper has to stay above the
	// map.
	maptest::RecordingLooper looper;  // outlives the map
	ref<LogEntries> log{served(new LogEntries)};
};

TEST_F(LogEntriesTest, NamedLogAndNeitherStoredNorUndone)
{
	EXPECT_EQ(log->name, "Log");
	EXPECT_EQ(log->type, "Log Entry");
	EXPECT_FALSE(log->ordered);
	EXPECT_FALSE(log->logsChanges());
	EXPECT_FALSE(log->hasNotes());
	EXPECT_FALSE(log->isPersistent());

	recordUndo();
	uint32_t id = log->addEntry("probe started");
	LogEntryWork* entry = log->find(id);
	ASSERT_NE(entry, nullptr);
	EXPECT_EQ(entry->name, "probe started");
	EXPECT_EQ(entry->time, uint32_t(zt::wallSeconds()));
	// Although the entry is never stored, its id comes from the shared range and takes up a place
	// there until the entry leaves.
	EXPECT_GE(id, kFirstSharedId);
	EXPECT_EQ(rows.size(), 0u) << "log entries never reach the database";
	EXPECT_TRUE(undo.events.empty());
	EXPECT_TRUE(changeLog.lines.empty());
}

TEST_F(LogEntriesTest, TheEntryAfterTheLimitPushesOutTheOldest)
{
	std::vector<std::pair<uint32_t, uint32_t>> events;  // (event, id)
	// The listener reads the id during the call. At LISTEN_REMOVED the object still carries it,
	// whereas an entry that has left the map has the id BADID.
	ref<ListenerRecord> listening = log->addListener(
		[&](uint32_t event, BaseObject* object) { events.emplace_back(event, object->id); });
	std::vector<uint32_t> ids;
	// ids[i] belongs to "line i", so ids.front() is the oldest entry and ids[1] the next to go.
	for (uint32_t i = 0; i < kLogEntryLimit; i++)
		ids.push_back(log->addEntry("line " + std::to_string(i)));
	EXPECT_EQ(log->size(), kLogEntryLimit);
	ASSERT_NE(log->find(ids.front()), nullptr) << "exactly at the limit nothing goes";

	// Forgets the events from filling the map, so that the list compared below holds just those of
	// the one extra entry.
	events.clear();
	uint32_t newest = log->addEntry("one more");
	EXPECT_EQ(log->size(), kLogEntryLimit);
	EXPECT_EQ(log->find(ids.front()), nullptr);
	EXPECT_NE(log->find(ids[1]), nullptr);
	// The addition is announced before the removal, so a listener that keeps count reaches
	// kLogEntryLimit + 1 for a moment.
	EXPECT_EQ(events,
		(std::vector<std::pair<uint32_t, uint32_t>>{{LISTEN_ADDED, newest}, {LISTEN_REMOVED, ids.front()}}));
	// The arrival list has to shrink together with the map: its front moves on to the second entry
	// and its back is the new one.
	ASSERT_EQ(log->arrivalOrder().size(), kLogEntryLimit);
	EXPECT_EQ(log->arrivalOrder().front()->id, ids[1]);
	EXPECT_EQ(log->arrivalOrder().back()->id, newest);
	EXPECT_FALSE(sharedIds.isAllocated(ids.front())) << "the oldest entry's id is free again";
}

TEST_F(LogEntriesTest, LongEntriesPushOutTheOldestPastTheByteBound)
{
	const std::string text(4096, 'x');
	std::vector<uint32_t> ids;
	// 3000 texts of 4096 bytes make over 12 million bytes but stay well below the cap on the
	// number of entries, so it must be the byte bound that pushes entries out.
	for (int i = 0; i < 3000; i++)
		ids.push_back(log->addEntry(std::to_string(i) + text));
	EXPECT_LE(log->heldBytes(), kLogEntryBytes);
	// The number in front makes each text longer than 4096 bytes, so fewer than kLogEntryBytes /
	// 4096 entries fit.
	EXPECT_LT(log->size(), kLogEntryBytes / text.size());
	// Guards against removing too much: even if an entry counted for twice its 4096 bytes, more
	// than this many would have to remain.
	EXPECT_GT(log->size(), kLogEntryBytes / (2 * text.size()));
	EXPECT_EQ(log->arrivalOrder().back()->id, ids.back()) << "the newest stays";
	EXPECT_EQ(log->find(ids.front()), nullptr) << "the oldest went";
	log->addEntry(std::string(kLogEntryBytes, 'y'));
	EXPECT_EQ(log->size(), 1u) << "a text over the bound stays alone, the newest";
}

TEST_F(LogEntriesTest, SubscribersSeeTheNewEntryAndTheOldestRemoved)
{
	message subscribed = looper.call({73}, zt::CMD_SUBSCRIBE, {}, zt::PERM_READ);
	ASSERT_FALSE(zt::isError(subscribed));
	uint32_t first = log->addEntry("first");
	clock.advance(kNotifyDelayMs);  // the first entry's notice goes out alone
	// Starts at 1 because "first" is already in, so the map ends exactly at its limit with nothing
	// pushed out yet.
	for (uint32_t i = 1; i < kLogEntryLimit; i++)
		log->addEntry("x");
	clock.advance(kNotifyDelayMs);
	looper.sent.clear();

	uint32_t last = log->addEntry("last");
	clock.advance(kNotifyDelayMs);
	// Keyed by id, so two items about one object would count once; a size of two means that two
	// objects were reported.
	std::map<uint32_t, message> items;
	for (const message& n : looper.notifications())
		for (const message& item : n.get<std::vector<message>>(zt::OBJ_ITEMS))
			items[item.get<uint32_t>(zt::OBJ_ID)] = item;
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(items[first].get<uint32_t>(zt::OBJ_REMOVED), 1u);
	EXPECT_EQ(items[last].get<std::string>(zt::OBJ_NAME), "last");
}

TEST_F(LogEntriesTest, ClientsReadTheLogButCannotChangeIt)
{
	uint32_t id = log->addEntry("kept");
	message add;
	add.insert(zt::OBJ_NAME, std::string("forged"));
	message byId;
	byId.insert(zt::OBJ_ID, id);
	message rename = byId;
	rename.insert(zt::OBJ_NAME, std::string("renamed"));

	struct Case {
		uint32_t command;
		message fields;
		// The hook that is expected to refuse the command; its name has to appear in the error
		// text.
		std::string refusedHook;
	};
	const Case cases[] = {
		{zt::CMD_ADDOBJ, add, "doAdd"},
		{zt::CMD_SETOBJ, rename, "doSet"},
		{zt::CMD_REMOVEOBJ, byId, "doRemove"},
	};
	for (const Case& c : cases) {
		message reply = looper.call({73}, c.command, c.fields);
		EXPECT_EQ(zt::getError(reply), zt::ERR_FAILED) << c.refusedHook;
		// The space after the name keeps "doSet" from matching a longer name that merely begins
		// with it.
		EXPECT_NE(zt::getErrorText(reply).find(c.refusedHook + " "), std::string::npos) << zt::getErrorText(reply);
		EXPECT_NE(zt::getErrorText(reply).find("not implemented"), std::string::npos);
	}
	EXPECT_EQ(log->size(), 1u);
	EXPECT_EQ(log->find(id)->name, "kept");
	message got = looper.call({73}, zt::CMD_GETOBJ, byId, zt::PERM_READ);
	EXPECT_EQ(got.get<std::string>(zt::OBJ_NAME), "kept");
}

TEST_F(LogEntriesTest, EntriesHeldElsewhereOutliveTheirPlaceSafely)
{
	ref<LogEntryWork> first(log->find(log->addEntry("first")));
	// The map is full again after kLogEntryLimit - 1 of these, and the last one pushes out
	// "first", which the ref keeps alive.
	for (uint32_t i = 0; i < kLogEntryLimit; i++)
		log->addEntry("x");
	EXPECT_EQ(first->id, BADID) << "it has left the map";
	ref<LogEntryWork> later(log->find(log->arrivalOrder().back()->id));
	// The looper was given a plain pointer to the map, so the handler is taken out before the map
	// is released.
	looper.removeHandler(73);
	log.reset();  // the map goes while an entry is still held
	EXPECT_EQ(later->name, "x");
	// Both entries are released after the map is gone, one that had left it earlier and one that
	// was still in it; neither may reach back into the map.
	first.reset();
	later.reset();
}

}  // namespace
