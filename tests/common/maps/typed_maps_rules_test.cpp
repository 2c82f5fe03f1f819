// The maps' own rules: unique names, built-in tools and sources, notes and
// their index, address-list entries passed to the router, syslog patterns,
// services taking their outages along, links removed with their elements,
// MIB subtree searches and the default network map.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "typed_maps_fixture.h"

namespace typedmaps {
namespace {

// --- unique names ---

struct NameCase {
	const char* label;
	uint32_t number;
	bool onSet;  // the rule guards renames too
};

// The maps whose adds (and, where onSet, renames) need a name no other object has.
const NameCase kNamedMaps[] = {
	{"address lists", kAddressLists, false},
	{"charts", kCharts, true},
	{"network maps", kNetMaps, false},
	{"notifications", kNotifications, true},
};

// Every pair of map and name starts from a map that holds just "Core", so each case stands alone.
// The onSet flag plays no part here: all four maps check names on an add.
TEST_F(TypedMapsTest, AddNeedsANameNoOtherObjectHas)
{
	struct Case {
		const char* name;
		bool refused;
	};
	const Case cases[] = {
		{"Core", true},
		{"core", false},   // case counts
		{"Core ", false},  // no trimming
		{" Core", false},
		{"Cor", false},
		{"Core2", false},
	};
	for (const NameCase& m : kNamedMaps) {
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(m.label) + " '" + c.name + "'");
			AMsgMap& target = map(m.number);
			// put is the server's own add and does not pass through the client's add hook, so it
			// can set the scene in each of these maps.
			put(target, "Core");
			// One object is there at this point; a refused add leaves one, an accepted add makes
			// two.
			size_t before = target.size();
			message reply = addTo(target, named(c.name));
			if (c.refused) {
				EXPECT_EQ(zt::getErrorText(reply), "already have object with such name");
				EXPECT_EQ(target.size(), before);
			} else {
				EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
				EXPECT_EQ(target.size(), before + 1);
			}
			// Without this the next round would start with the old "Core" and perhaps an accepted
			// name still in the map, and its result would no longer depend on its own case alone.
			target.clear();
		}
	}
}

TEST_F(TypedMapsTest, RenameNeedsANameNoOtherObjectHas)
{
	struct Case {
		const char* newName;
		bool refused;
	};
	const Case cases[] = {
		{"Mine", false},   // its own name: its own id is excepted
		{"Theirs", true},  // another object's name
		{"theirs", false},
		{"Fresh", false},
	};
	for (const NameCase& m : kNamedMaps) {
		// Address lists and network maps refuse client sets as not implemented, so a rename there
		// would fail before it could say anything about names.
		if (!m.onSet)
			continue;
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(m.label) + " -> " + c.newName);
			AMsgMap& target = map(m.number);
			uint32_t mine = put(target, "Mine");
			put(target, "Theirs");
			message reply = setIn(target, mine, named(c.newName));
			if (c.refused) {
				EXPECT_EQ(zt::getErrorText(reply), "already have object with such name");
				// The set is undone as a whole when the rule refuses it, so the object has its old
				// name again.
				EXPECT_EQ(target.find(mine)->name, "Mine");
			} else {
				EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
				EXPECT_EQ(target.find(mine)->name, c.newName);
			}
			target.clear();
		}
	}
}

// The name rule runs on each set, even one that keeps the name, and it excepts only the object's
// own id. With 20001 and 20002 both called "Mail", a change to 20001 still meets 20002. The way
// out is a set that brings a free name along.
TEST_F(TypedMapsTest, TwoNotificationsOfOneNameCannotBeChangedWithoutARename)
{
	// Stored notifications are not checked: both load.
	ref<Notification> first(new Notification), second(new Notification);
	first->id = 20001;
	second->id = 20002;
	first->name = second->name = "Mail";
	// Loading takes two steps: loadObj for each object, then one loadAll for the map. Address
	// lists, charts and network maps lose one of two namesakes at this stage; notifications have
	// to keep both.
	ASSERT_TRUE(notifications->loadObj(first.get()));
	ASSERT_TRUE(notifications->loadObj(second.get()));
	notifications->loadAll();
	ASSERT_EQ(notifications->size(), 2u);

	message keepName = named("Mail", fieldsOf<Notification>([](Notification& n) { n.mailTo = "ops@example.org"; }));
	EXPECT_EQ(zt::getErrorText(setIn(*notifications, 20001, keepName)), "already have object with such name");
	// The mail address came in the same request as the name, so the refusal has to take it back
	// too.
	EXPECT_EQ(first->mailTo, "");
	EXPECT_FALSE(zt::isError(setIn(*notifications, 20001, named("Mail (ops)"))));
}

// The last argument is the id of the object that may hold the name. BADID excepts nobody, which
// suits an add; the object's own id suits a set; core + 1 shows that a foreign id does not help.
TEST_F(TypedMapsTest, ADuplicateNameHelperExceptsOnlyTheGivenId)
{
	uint32_t core = put(*charts, "Core");
	EXPECT_TRUE(zt::isError(refuseDuplicateName(*charts, "Core", BADID)));
	EXPECT_FALSE(zt::isError(refuseDuplicateName(*charts, "Core", core)));
	EXPECT_TRUE(zt::isError(refuseDuplicateName(*charts, "Core", core + 1)));
	EXPECT_FALSE(zt::isError(refuseDuplicateName(*charts, "Edge", BADID)));
}

// The rule answers from a name index; every way a name comes or goes must
// reach it. The first question is asked by a refused rename, while the
// refused name is still in place.
TEST_F(TypedMapsTest, TheNameRuleFollowsRenamesRefusalsAndRemovals)
{
	uint32_t core = put(*charts, "Core");
	uint32_t edge = put(*charts, "Edge");
	const std::string refused = "already have object with such name";
	// At this moment edge carries the name "Core" and is about to get "Edge" back. An index that
	// took its names from here and missed the restore would hold "Edge" to be free, which the
	// first step below would reveal.
	EXPECT_EQ(zt::getErrorText(setIn(*charts, edge, named("Core"))), refused);
	ASSERT_EQ(charts->find(edge)->name, "Edge");

	// A step makes one change and then tests names by adding them: each one in taken must be
	// refused, each one in free must be accepted.
	struct Step {
		const char* what;
		std::function<void()> change;
		std::vector<const char*> taken, free;
	};
	// The steps build on each other and must stay in this order. The names in the map go from Core
	// and Edge to Hub and Edge, then to Hub and Spoke, and end with Spoke alone.
	const Step steps[] = {
		{"after a refused rename", [] {}, {"Core", "Edge"}, {}},
		{"client rename", [&] { EXPECT_FALSE(zt::isError(setIn(*charts, core, named("Hub")))); }, {"Hub", "Edge"},
			{"Core"}},
		{"server's own rename",
			[&] {
				// Writing the field does not pass through any map operation. The map hears of the
				// new name through objectChanged, so a server-side rename needs both lines, in
				// this order.
				charts->find(edge)->name = "Spoke";
				charts->objectChanged(charts->find(edge), false);
			},
			{"Hub", "Spoke"}, {"Edge"}},
		{"removal", [&] { charts->removeObj(charts->find(core)); }, {"Spoke"}, {"Hub"}},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		step.change();
		for (const char* name : step.taken)
			EXPECT_EQ(zt::getErrorText(addTo(*charts, named(name))), refused) << name;
		for (const char* name : step.free) {
			message reply = addTo(*charts, named(name));
			EXPECT_FALSE(zt::isError(reply)) << name;
			// Taken now: the add is indexed too.
			EXPECT_EQ(zt::getErrorText(addTo(*charts, named(name))), refused) << name;
			// The object added as a probe goes away again, so that the next step finds only the
			// names left by the changes themselves. Its id comes from the reply to the add.
			charts->removeObj(charts->find(reply.get<uint32_t>(zt::OBJ_ID)));
		}
	}
}

// --- built-in tools and data sources ---

TEST_F(TypedMapsTest, BuiltinToolsAndSourcesCannotBeRemoved)
{
	struct Case {
		const char* label;
		uint32_t number;
		// Run on the new object before it is added, so the map never sees the object without these
		// fields.
		std::function<void(BaseObject&)> make;
		bool refused;
	};
	// Both helpers return a function that runs after the helper itself has ended, so the argument
	// is captured by value; a reference would dangle.
	auto builtinTool = [](bool on) { return [on](BaseObject& o) { static_cast<Tool&>(o).builtin = on; }; };
	auto sourceOfType = [](uint32_t type) {
		return [type](BaseObject& o) { static_cast<DataSource&>(o).type = type; };
	};
	// For tools a flag decides, for data sources the type: of the three types tried, only 0 is
	// protected.
	const Case cases[] = {
		{"built-in tool", kTools, builtinTool(true), true},
		{"user tool", kTools, builtinTool(false), false},
		{"builtin source", kDataSources, sourceOfType(0), true},
		{"snmp oid source", kDataSources, sourceOfType(1), false},
		{"function source", kDataSources, sourceOfType(2), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		AMsgMap& target = map(c.number);
		// With BaseObject as the type, one table can serve both maps; the cast to the real class
		// is left to make.
		uint32_t id = put<BaseObject>(target, c.label, c.make)->id;
		message reply = removeFrom(target, id);
		if (c.refused) {
			EXPECT_EQ(zt::getErrorText(reply), "cannot change builtin");
			EXPECT_NE(target.find(id), nullptr);
		} else {
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
			EXPECT_EQ(target.find(id), nullptr);
		}
	}
}

// The built-in flag guards against removal only. A set on such a tool goes through like one on a
// user's tool.
TEST_F(TypedMapsTest, ABuiltinToolCanStillBeChanged)
{
	Tool* tool = put<Tool>(*tools, "Ping", [](Tool& t) {
		t.builtin = true;
		t.command = "ping";
	});
	message change = fieldsOf<Tool>([](Tool& t) {
		// The request is made from a new Tool, not from the stored one, so the flag is given again
		// to keep the new Tool's default out of the change.
		t.builtin = true;
		t.command = "ping -c 3";
	});
	EXPECT_FALSE(zt::isError(setIn(*tools, tool->id, named("Ping", change))));
	EXPECT_EQ(tool->command, "ping -c 3");
}

// --- notes ---

message noteFields(uint32_t objectId, const std::string& text)
{
	// Only the name and the object id go into the request. A set leaves fields it does not carry
	// as they are, whereas fieldsOf would also send the defaults of the other client fields.
	message m;
	m.insert(zt::OBJ_NAME, text);
	m.insert(typeInterface(TypeIndex::Note)->findProperty("objID")->key, objectId);
	return m;
}

TEST_F(TypedMapsTest, AddingANoteStampsItAndIndexesItUnderItsObject)
{
	clock.advance(5000);
	message reply = addTo(*notes, noteFields(777, "check the fan"));
	ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	uint32_t id = reply.get<uint32_t>(zt::OBJ_ID);
	const Note* note = notes->find(id);
	ASSERT_NE(note, nullptr);
	// The request carried no time, so this value was put in by the add itself.
	EXPECT_EQ(note->timeAdded, uint32_t(zt::wallSeconds()));
	EXPECT_EQ(notes->notesOf(777), std::vector<uint32_t>{id});
	EXPECT_TRUE(notes->notesOf(778).empty());
}

TEST_F(TypedMapsTest, ANoteForNoObjectIsRefusedAtAdd)
{
	// Accepted, it would be deleted without a word at the next start.
	message reply = addTo(*notes, noteFields(BADID, "orphan"));
	// The refusal has to come before anything is kept: no object in the map, no stored row and no
	// index entry under BADID.
	EXPECT_EQ(zt::getErrorText(reply), "note for badid");
	EXPECT_EQ(notes->size(), 0u);
	EXPECT_EQ(rows.size(), 0u);
	EXPECT_TRUE(notes->notesOf(BADID).empty());
}

TEST_F(TypedMapsTest, ANoteKeepsItsObjectAndItsTime)
{
	uint32_t id = addTo(*notes, noteFields(777, "check the fan")).get<uint32_t>(zt::OBJ_ID);
	Note* note = notes->find(id);
	uint32_t stamped = note->timeAdded;
	// Time passes before the sets, so that a set which stamped the note again would show.
	clock.advance(60000);

	struct Case {
		const char* label;
		message fields;
		const char* refusal;  // none: accepted
	};
	message later = named("fan replaced");
	// A client may set the time itself. The value differs from the first stamp, so the check at
	// the end tells whether it was taken over.
	later.insert(typeInterface(TypeIndex::Note)->findProperty("timeAdded")->key, stamped + 5);
	// All cases run on the same note, so an accepted name stays for the next one. The object may
	// be named again if it is the same, 777, but it can be neither changed nor taken away.
	const Case cases[] = {
		{"rename", named("check the fans"), nullptr},
		{"same object", noteFields(777, "check all fans"), nullptr},
		{"other object", noteFields(778, "check the fan"), "cannot change object for note"},
		{"no object", noteFields(BADID, "check the fan"), "cannot change object for note"},
		{"time set by the client", later, nullptr},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		std::string before = note->name;
		uint32_t time = note->timeAdded;
		message reply = setIn(*notes, id, c.fields);
		if (c.refusal) {
			EXPECT_EQ(zt::getErrorText(reply), c.refusal);
			EXPECT_EQ(note->name, before);
			EXPECT_EQ(note->timeAdded, time);
		} else {
			EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		}
		// Holds after each case, whether the set was accepted, refused, or did not mention the
		// object at all.
		EXPECT_EQ(note->objID, 777u);
	}
	// Renames never restamp the note.
	EXPECT_EQ(note->timeAdded, stamped + 5);
}

TEST_F(TypedMapsTest, RemovingAnObjectRemovesItsNotesOnly)
{
	uint32_t a1 = addTo(*notes, noteFields(777, "one")).get<uint32_t>(zt::OBJ_ID);
	uint32_t a2 = addTo(*notes, noteFields(777, "two")).get<uint32_t>(zt::OBJ_ID);
	uint32_t b = addTo(*notes, noteFields(778, "other")).get<uint32_t>(zt::OBJ_ID);
	// The ids come in the order in which the notes were added.
	EXPECT_EQ(notes->notesOf(777), (std::vector<uint32_t>{a1, a2}));

	notes->removeForObject(777);
	EXPECT_EQ(notes->find(a1), nullptr);
	EXPECT_EQ(notes->find(a2), nullptr);
	// The stored row has to go with the note, or the note would be back after the next load.
	EXPECT_FALSE(rows.has(a1));
	EXPECT_NE(notes->find(b), nullptr);
	EXPECT_TRUE(notes->notesOf(777).empty());
	notes->removeForObject(777);  // nothing left: nothing happens
	notes->removeForObject(12345);
	EXPECT_EQ(notes->size(), 1u);
}

// An id found in the index is only a hint. Under 777 it leads to 20001, but the note with that id
// says 778, so it must be neither listed for 777 nor removed with it.
TEST_F(TypedMapsTest, AStaleNoteIdInTheIndexNeverRemovesAnotherObjectsNote)
{
	// The index entry of 777 outlives its note, whose id then names a note of 778.
	ref<Note> stale(new Note);
	stale->id = 20001;
	stale->objID = 777;
	// Indexed by hand and never added to the map, which leaves an entry without a note behind it.
	notes->indexNote(stale.get());
	Note* other = put<Note>(*notes, "other", [](Note& n) {
		// An id set before the add is kept by the add; this is how the note gets the very number
		// that the stale entry names.
		n.id = 20001;
		n.objID = 778;
	});
	EXPECT_TRUE(notes->notesOf(777).empty());
	notes->removeForObject(777);
	EXPECT_EQ(notes->find(20001), other);
}

TEST_F(TypedMapsTest, TheNotesMapServesAsTheNoteRemover)
{
	// An object of a map with notes, removed by a client, takes its notes along.
	mapServices.noteRemover = notes.get();
	// Device groups fit here because they both carry notes and accept a client's remove.
	uint32_t group = put(*deviceGroups, "core routers");
	uint32_t note = addTo(*notes, noteFields(group, "remember")).get<uint32_t>(zt::OBJ_ID);
	ASSERT_FALSE(zt::isError(removeFrom(*deviceGroups, group)));
	EXPECT_EQ(notes->find(note), nullptr);
}

// --- address list entries ---

message entryFields(uint32_t listId, uint32_t first, uint32_t last)
{
	return fieldsOf<AddressListEntry>([&](AddressListEntry& e) {
		e.listID = listId;
		e.address.first = first;
		e.address.second = last;
	});
}

TEST_F(TypedMapsTest, AnAddressListEntryGoesToTheRoutersListAndIsNotKept)
{
	uint32_t list = put(*addressLists, "blocked");
	// Adding the list may itself have sent something; after this the only message expected is the
	// one for the router.
	looper.sent.clear();
	size_t storesBefore = rows.storeCount();
	message reply = addTo(*addressEntries, entryFields(list, 0x0100000a, 0x0a00000a));
	ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	// The client still gets an id, although by now it no longer names an object in the map.
	uint32_t id = reply.get<uint32_t>(zt::OBJ_ID);
	EXPECT_NE(id, BADID);
	// Stored and deleted again within the same command.
	EXPECT_EQ(addressEntries->size(), 0u);
	// The count of stores shows that a row was written once, which the rows alone could not show,
	// since the row is gone again.
	EXPECT_EQ(rows.storeCount(), storesBefore + 1);
	EXPECT_FALSE(rows.has(id));

	ASSERT_EQ(looper.sent.size(), 1u);
	const message& sent = looper.sent[0];
	EXPECT_EQ(sent.get<std::vector<uint32_t>>(zt::SYS_TO), (std::vector<uint32_t>{20, 35}));
	EXPECT_EQ(sent.get<uint32_t>(zt::SYS_COMMAND), zt::CMD_ADDOBJ);
	EXPECT_EQ(sent.get<std::string>(0xfe0009), "wardex");
	// Both ends of the range arrive exactly as they were given, with no byte swap on the way.
	EXPECT_EQ(sent.get<zt::Be32>(3).value, 0x0100000au);
	EXPECT_EQ(sent.get<zt::Be32>(4).value, 0x0a00000au);
	// The entry knows its list only by id; the message carries the list's name instead, so the
	// list has to be looked up before sending.
	EXPECT_EQ(sent.get<std::string>(zt::OBJ_NAME), "blocked");
	EXPECT_EQ(sent.get<std::vector<uint32_t>>(zt::SYS_SOURCE), (std::vector<uint32_t>{kAddressListEntrys}));
	// Fire and forget: no reply is awaited.
	EXPECT_FALSE(sent.get<bool>(zt::SYS_WANTS_REPLY, false));
}

TEST_F(TypedMapsTest, AnEntryForAListThatDoesNotExistReachesNoRouter)
{
	looper.sent.clear();
	// No list has this id. The client is not told: the add succeeds, yet nothing is sent and
	// neither the entry nor a row stays behind.
	message reply = addTo(*addressEntries, entryFields(4242, 1, 2));
	EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	EXPECT_EQ(addressEntries->size(), 0u);
	EXPECT_TRUE(looper.sent.empty());
	EXPECT_TRUE(rows.rows().empty());
}

// --- syslog rules ---

TEST_F(TypedMapsTest, SyslogRulesKeepTheirPatternCompiled)
{
	auto ruleFields = [](bool set, const std::string& pattern) {
		message m = fieldsOf<SyslogRule>([&](SyslogRule& r) {
			r.regexpSet = set;
			r.regexp = pattern;
		});
		return m;
	};
	message reply = addTo(*syslogRules, named("errors", ruleFields(true, "error|fail")));
	ASSERT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
	SyslogRule* rule = syslogRules->find(reply.get<uint32_t>(zt::OBJ_ID));
	ASSERT_NE(rule->compiledRegexp(), nullptr);
	EXPECT_EQ(rule->compiledRegexp()->pattern(), "error|fail");

	struct Case {
		bool set;
		const char* pattern;
		const char* compiled;  // none: no compiled pattern
	};
	// Applied in turn to the one rule added above. Clearing the flag drops the compiled pattern
	// even though the text stays "warn", and setting it again brings it back. The lone "(" is
	// accepted because it is never compiled.
	const Case cases[] = {
		{true, "warn", "warn"}, {false, "warn", nullptr}, {true, "warn", "warn"},
		{false, "(", nullptr},  // not compiled while unset
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.set ? "set " : "unset ") + c.pattern);
		ASSERT_FALSE(zt::isError(setIn(*syslogRules, rule->id, ruleFields(c.set, c.pattern))));
		if (c.compiled) {
			ASSERT_NE(rule->compiledRegexp(), nullptr);
			EXPECT_EQ(rule->compiledRegexp()->pattern(), c.compiled);
		} else {
			EXPECT_EQ(rule->compiledRegexp(), nullptr);
		}
	}
}

// A pattern that does not compile would match nothing without a word: the
// add or set is refused with the reason, and a refused set leaves the rule
// as it was.
TEST_F(TypedMapsTest, SyslogRulesRefuseAPatternThatDoesNotCompile)
{
	auto ruleFields = [](const std::string& pattern) {
		return fieldsOf<SyslogRule>([&](SyslogRule& r) {
			r.regexpSet = true;
			r.regexp = pattern;
		});
	};
	const struct {
		const char* pattern;
		const char* reason;
	} cases[] = {
		{"(a|aa)+\\1", "regexp: back-reference \\1 not allowed"},
		{"\\w+", "regexp: unknown escape \\w"},
		{"a{1,30000}", "regexp: repetition bound above 255"},
		{"fail(", "regexp: unmatched ("},
	};
	// A sound rule to try the refused sets on; it must come through all of them unchanged.
	message kept = addTo(*syslogRules, named("kept", ruleFields("link down")));
	ASSERT_FALSE(zt::isError(kept)) << zt::getErrorText(kept);
	SyslogRule* rule = syslogRules->find(kept.get<uint32_t>(zt::OBJ_ID));
	size_t rules = syslogRules->size();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.pattern);
		message added = addTo(*syslogRules, named("bad", ruleFields(c.pattern)));
		ASSERT_TRUE(zt::isError(added));
		// The reason is searched for rather than compared, so the error may have more text around
		// it.
		EXPECT_NE(zt::getErrorText(added).find(c.reason), std::string::npos) << zt::getErrorText(added);
		EXPECT_EQ(syslogRules->size(), rules);
		message set = setIn(*syslogRules, rule->id, ruleFields(c.pattern));
		ASSERT_TRUE(zt::isError(set));
		EXPECT_NE(zt::getErrorText(set).find(c.reason), std::string::npos) << zt::getErrorText(set);
		EXPECT_EQ(rule->regexp, "link down");
		ASSERT_NE(rule->compiledRegexp(), nullptr);
		// The restored pattern has to work, not just exist. It stands after "eth0: " in this line,
		// so match must find it anywhere in the text.
		EXPECT_TRUE(rule->compiledRegexp()->match("eth0: link down"));
	}
}

// --- services and links ---

class RecordingOutages : public OutageKeeper {
public:
	void forgetService(uint32_t serviceId) override { forgotten.push_back(serviceId); }
	std::vector<uint32_t> forgotten;
};

class ReleasingServices : public Services {
public:
	std::vector<uint32_t> released;

protected:
	// Records the id as it is at the time of the call, and does not call the base class.
	void clearRuntimeRefs(Service* service) override { released.push_back(service->id); }
};

TEST_F(TypedMapsTest, ARemovedServiceReleasesItsRuntimeAndItsOutagesFirst)
{
	RecordingOutages outages;
	mapServices.outages = &outages;
	ref<ReleasingServices> own(served(new ReleasingServices));
	// The fixture numbers only its own maps, so this extra one gets its type number by hand.
	own->id = kServices;
	uint32_t id = put(*own, "ping @ gw");
	ASSERT_FALSE(zt::isError(removeFrom(*own, id)));
	// The recorded number is the service's real id, so the hook ran while the service still had
	// it; a removed object's id is BADID.
	EXPECT_EQ(own->released, std::vector<uint32_t>{id});
	EXPECT_EQ(outages.forgotten, std::vector<uint32_t>{id});
	EXPECT_EQ(own->find(id), nullptr);
	// The keeper is a local of this test and mapServices is not, so the pointer is taken back
	// before the second removal.
	mapServices.outages = nullptr;
	// Without an outage keeper the removal still succeeds.
	id = put(*services, "dns @ gw");
	EXPECT_FALSE(zt::isError(removeFrom(*services, id)));
}

class ResettingLinks : public Links {
public:
	std::vector<std::string> calls;
	// Both hooks write to the same list, which is what makes their order visible. The id is noted
	// too, to show whether the link still had one.
	void onRemoved(Link* link) override { calls.push_back("onRemoved " + link->name + " " + std::to_string(link->id)); }

protected:
	void resetRuntimeLinks(Link* link) override { calls.push_back("reset " + link->name); }
};

TEST_F(TypedMapsTest, RemovingALinkElementRemovesTheLinkItDraws)
{
	ref<ResettingLinks> own(served(new ResettingLinks));
	own->id = kLinks;
	uint32_t drawn = put(*own, "gw-core");
	uint32_t other = put(*own, "gw-edge");
	// Makes sure that there is a row to lose; otherwise its absence later would prove nothing.
	ASSERT_TRUE(rows.has(drawn));

	ref<NetworkMapElement> element(new NetworkMapElement);
	element->type = 1;
	element->linkID = drawn;
	own->removeForElement(element.get());
	// Reset first, then removed (row and id gone), then its after-remove hook;
	// the refusing doRemove hook is not asked.
	EXPECT_EQ(own->calls, (std::vector<std::string>{"reset gw-core", "onRemoved gw-core " + std::to_string(BADID)}));
	EXPECT_EQ(own->find(drawn), nullptr);
	EXPECT_FALSE(rows.has(drawn));
	EXPECT_NE(own->find(other), nullptr);

	own->calls.clear();
	element->linkID = 4242;  // names no link
	own->removeForElement(element.get());
	EXPECT_TRUE(own->calls.empty());
	// "gw-edge" is the one that remains: an element without a matching link must not touch any
	// other.
	EXPECT_EQ(own->size(), 1u);
}

// --- MIB nodes ---

TEST_F(TypedMapsTest, FindInSubtreeSearchesTheNodeFirstThenItsChildrenInOrder)
{
	// iso(1) -> org(2) -> {dod(3) -> internet(4) -> mgmt(5), internet(6)}
	//        -> mib(7)
	auto node = [&](uint32_t id, const char* name, std::vector<uint32_t> children) {
		// Nodes refer to each other by id, so each gets a fixed one, and a parent can be added
		// before its children exist.
		put<MibNode>(*mibNodes, name, [&](MibNode& n) {
			n.id = id;
			n.childrenIDs = children;
		});
	};
	node(20001, "iso", {20002, 20007});
	node(20002, "org", {20003, 20006});
	node(20003, "dod", {20004});
	node(20004, "internet", {20005});
	node(20005, "mgmt", {});
	node(20006, "internet", {});
	node(20007, "mib", {20099});  // a child that is not in the map

	struct Case {
		uint32_t start;
		const char* name;
		uint32_t found;
	};
	// Two nodes are called "internet". From 20001 the search visits 20001, 20002, 20003 and then
	// 20004, where it stops, so 20006 is found only when the search starts there. "Internet" finds
	// nothing because case counts.
	const Case cases[] = {
		{20001, "iso", 20001}, {20001, "internet", 20004},  // deeper under an earlier child beats a later direct child
		{20002, "internet", 20004}, {20006, "internet", 20006}, {20001, "mgmt", 20005}, {20001, "mib", 20007},
		{20001, "Internet", BADID}, {20001, "nothing", BADID}, {20003, "org", BADID},  // not in that subtree
		{20099, "iso", BADID},                                                         // the start is not in the map
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.start) + " " + c.name);
		// A search that fails, such as "nothing" from 20001, goes through the whole tree and so
		// also has to pass over the absent child 20099.
		EXPECT_EQ(mibNodes->findInSubtree(c.start, c.name), c.found);
	}
}

TEST_F(TypedMapsTest, FindInSubtreeSurvivesADamagedTreeWithACycle)
{
	// Node a lists b twice and b points back to a. A search that followed every child id without
	// remembering where it had been would never end.
	put<MibNode>(*mibNodes, "a", [](MibNode& n) {
		n.id = 20001;
		n.childrenIDs = {20002, 20002};
	});
	put<MibNode>(*mibNodes, "b", [](MibNode& n) {
		n.id = 20002;
		n.childrenIDs = {20001, 20003};
	});
	put<MibNode>(*mibNodes, "c", [](MibNode& n) { n.id = 20003; });
	EXPECT_EQ(mibNodes->findInSubtree(20001, "c"), 20003u);
	// The failing search is the harder one: no match stops it early, so it ends only if the cycle
	// itself is noticed.
	EXPECT_EQ(mibNodes->findInSubtree(20001, "d"), BADID);
}

// --- the default network map ---

TEST_F(TypedMapsTest, DefaultNetworkMapIsLocalElseTheFirstElseTheMapItself)
{
	// With no network map at all the answer is the number of the Network Maps map itself,
	// whichever of the two overloads is asked.
	EXPECT_EQ(defaultNetworkMapId(mapServices), kNetMaps);
	EXPECT_EQ(defaultNetworkMapId(*netMaps), kNetMaps);
	uint32_t first = put<NetworkMap>(*netMaps, "Branch", [](NetworkMap& m) { m.id = 20005; })->id;
	// Case counts here as well: "local" is not the name looked for, so the first map, "Branch", is
	// still the answer.
	put<NetworkMap>(*netMaps, "local", [](NetworkMap& m) { m.id = 20009; });
	EXPECT_EQ(defaultNetworkMapId(mapServices), first);
	// Added last, and with an id between the other two, 20005 and 20009, so only its name can be
	// why it wins.
	uint32_t local = put<NetworkMap>(*netMaps, "Local", [](NetworkMap& m) { m.id = 20007; })->id;
	EXPECT_EQ(defaultNetworkMapId(mapServices), local);
	// No Network Maps map registered: neither in the directory nor on the looper.
	mapServices.directory = nullptr;
	// The maps made above still exist in netMaps; the answer falls back from "Local" to the plain
	// number because they can no longer be reached.
	looper.removeHandler(kNetMaps);
	EXPECT_EQ(defaultNetworkMapId(mapServices), kNetMaps);
}

// --- the discovery's address-list device ---

TEST_F(TypedMapsTest, DiscoverInfosHoldTheAddressListDeviceOpenWhileTheyLive)
{
	EXPECT_EQ(discoverInfos->addressListFd(), -1);  // no such device here

	// The process id in the name keeps test runs at the same time out of each other's directory.
	std::filesystem::path root = std::filesystem::temp_directory_path() /
		("wardex-addrlist-" + std::to_string(getpid()));
	std::filesystem::create_directories(root / "dev");
	{
		// An ordinary file stands in for the device. Its owner needs both read and write rights,
		// since the map opens it for both.
		int made = ::open((root / "dev" / "addrlist").c_str(), O_CREAT | O_WRONLY, 0600);
		ASSERT_GE(made, 0);
		::close(made);
	}
	const char* previous = getenv("ZT_ROOT");
	// Copied, because the text behind the pointer from getenv may change with the setenv below.
	// Afterwards the pointer is only tested for null.
	std::string saved = previous ? previous : "";
	// Has to be in place before the map is built, so that it looks for the device under the test's
	// own root.
	setenv("ZT_ROOT", root.c_str(), 1);
	int fd;
	{
		ref<DiscoverInfos> own(served(new DiscoverInfos));
		fd = own->addressListFd();
		ASSERT_GE(fd, 0);
		// F_GETFL also returns status flags; the mask leaves only the access mode to compare.
		EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
	}
	// On a closed descriptor fcntl fails with -1. Nothing is opened between the end of the block
	// and this check, so the number cannot have been given out again.
	EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed with the map
	// Tells a variable that was not set from one that was set but empty, which the saved text
	// alone could not do.
	if (previous)
		setenv("ZT_ROOT", saved.c_str(), 1);
	else
		unsetenv("ZT_ROOT");
	std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace typedmaps
