// Panels held by connections (command 3 and the release on disconnect), the
// panel rules, and the split and unsplit commands that reshape a layout.
#include <gtest/gtest.h>

#include "common/maps/panels.h"
#include "platform/kitbag/address.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"

namespace {

using zt::message;

constexpr uint32_t kPanels = 59;
constexpr uint32_t kElements = 77;
// Also the object a new panel shows when there is no network map to choose.
constexpr uint32_t kNetMaps = 10;
constexpr uint32_t kLocalObject = 4242;  // objID shown by leaves made in tests

class PanelsTest : public maptest::MapTest {
protected:
	PanelsTest()
	{
		panels->id = kPanels;
		elements->id = kElements;
		looper.addHandler(kPanels, panels.get());
		looper.addHandler(kElements, elements.get());
		looper.addHandler(kNetMaps, netMaps.get());
		// Run after the maps have their ids and handlers. No panel exists yet, so there is none to
		// drop; the test of init calls it again once there are some.
		panels->init();
	}

	// A panel of user made by the server, with a one-leaf layout unless bare.
	SrvPanel* putPanel(const std::string& panelName, const std::string& admin, bool bare = false)
	{
		// The panel is added first because the leaf needs its id. Only then can the panel name its
		// top element, and objectChanged with true stores that second change. The returned pointer
		// is good as long as the map holds the panel.
		ref<SrvPanel> panel(new SrvPanel);
		panel->name = panelName;
		panel->admin = admin;
		panels->add(panel.get());
		if (!bare) {
			panel->topElementID = putLeaf(panel.get(), kLocalObject);
			panels->objectChanged(panel.get(), true);
		}
		return panel.get();
	}
	uint32_t putLeaf(const SrvPanel* panel, uint32_t objId)
	{
		ref<PanelElement> leaf(new PanelElement);
		leaf->panelID = panel->id;
		leaf->objID = objId;
		return elements->add(leaf.get());
	}
	PanelElement* element(uint32_t id) { return elements->find(id); }

	// The layout below element id as text: a leaf shows "<objID>", a split
	// "S<type>(<first>,<second>)", a missing element "-".
	std::string shape(uint32_t id)
	{
		// Shapes compare what is shown, not element ids, so a copy can equal its original. The
		// walk follows the ids without a guard: a layout that loops would recurse without end, so
		// the loop test inspects its elements one by one.
		PanelElement* e = element(id);
		if (!e)
			return "-";
		if (!e->split)
			return std::to_string(e->objID);
		return "S" + std::to_string(e->splitType) + "(" + shape(e->firstID) + "," + shape(e->secondID) + ")";
	}
	std::string layout(uint32_t panelId) { return shape(panels->find(panelId)->topElementID); }
	// The ids of panel's elements, ascending.
	std::vector<uint32_t> elementIds(uint32_t panelId)
	{
		// Elements are found by their panelID, not through the layout, so ones that the layout no
		// longer reaches are listed too.
		std::vector<uint32_t> ids;
		for (BaseObject* o = elements->next(nullptr); o; o = elements->next(o))
			if (static_cast<PanelElement*>(o)->panelID == panelId)
				ids.push_back(o->id);
		return ids;
	}

	// Command 3 from user on connection number connection (address ::1).
	message open(const std::string& user, uint32_t connection, uint32_t bits = zt::PERM_READ)
	{
		// The user picks the panel, and user and address together become its new name: "alice"
		// from ::1 gives "alice ::1". The connection is the source path, under which the panel is
		// held until that path departs.
		message m;
		m.insert(zt::SYS_USER, user);
		m.insert(zt::SYS_SENDER_ADDR, zt::IPv6::parse("::1")->toAddr6());
		return looper.call({kPanels}, PANELS_CMD_OPEN, m, bits, {connection});
	}
	uint32_t openId(const std::string& user, uint32_t connection)
	{
		message reply = open(user, connection);
		// This check does not stop the test. After an error the id falls back to BADID, so callers
		// compare it with the id they expect.
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(PANELS_PANEL_ID, BADID);
	}

	// The split element takes the place of elementId and gets it and a new leaf as children.
	// keepFirst true leaves the old element first: splitting a leaf showing 4242 with type 2 and
	// shows 9 gives S2(4242,9); with false it gives S2(9,4242).
	message split(uint32_t panelId, uint32_t elementId, bool keepFirst, uint32_t splitType = 0, uint32_t shows = 7)
	{
		message m;
		m.insert(zt::OBJ_ID, panelId);
		m.insert(PANELS_ELEMENT_ID, elementId);
		m.insert(PANELS_KEEP_FIRST, keepFirst);
		m.insert(PANELS_SPLIT_TYPE, splitType);
		m.insert(PANELS_NEW_OBJECT, shows);
		return looper.call({kPanels}, PANELS_CMD_SPLIT, m);
	}
	// elementId names the child that goes. Its sibling moves up into the place of their split
	// element, which goes as well.
	message unsplit(uint32_t panelId, uint32_t elementId)
	{
		message m;
		m.insert(zt::OBJ_ID, panelId);
		m.insert(PANELS_ELEMENT_ID, elementId);
		return looper.call({kPanels}, PANELS_CMD_UNSPLIT, m);
	}

	maptest::RecordingLooper looper;  // outlives the maps
	ref<Panels> panels{served(new Panels)};
	ref<PanelElements> elements{served(new PanelElements)};
	ref<maptest::ProbeMap<NetworkMap>> netMaps{served(new maptest::ProbeMap<NetworkMap>(kNetMaps))};
};

// --- command 3 ---

TEST_F(PanelsTest, FirstConnectionTakesTheUsersFreePanel)
{
	SrvPanel* mine = putPanel("alice's", "alice");
	putPanel("bob's", "bob");
	// Taking a free panel must create no elements; only a copy or a new panel does.
	uint32_t elementsBefore = elements->size();

	EXPECT_EQ(openId("alice", 0x10001), mine->id);
	EXPECT_EQ(mine->name, "alice ::1");
	EXPECT_EQ(mine->useCount, 1u);
	EXPECT_EQ(rows.row(mine->id).get<std::string>(zt::OBJ_NAME), "alice ::1") << "the new name is stored";
	EXPECT_EQ(elements->size(), elementsBefore);
	ASSERT_EQ(panels->panelsInUse().size(), 1u);
	EXPECT_EQ(panels->panelsInUse()[0].connection, (zt::Path{0x10001}));
	EXPECT_EQ(panels->panelsInUse()[0].panel.get(), mine);
}

TEST_F(PanelsTest, SecondConnectionGetsAHeldCopyOfTheLayout)
{
	// The layout is split before anyone connects, so the copy has three elements to reproduce: the
	// split and its two leaves.
	SrvPanel* first = putPanel("alice's", "alice");
	ASSERT_EQ(split(first->id, first->topElementID, true, 2, 9).get<uint32_t>(zt::SYS_ERROR), 0u);
	std::vector<uint32_t> originalElements = elementIds(first->id);
	ASSERT_EQ(openId("alice", 0x10001), first->id);

	// The user's only panel is already held, so this connection cannot take it and gets a copy.
	uint32_t copyId = openId("alice", 0x10002);
	ASSERT_NE(copyId, first->id);
	SrvPanel* copy = panels->find(copyId);
	EXPECT_EQ(copy->admin, "alice");
	EXPECT_EQ(copy->useCount, 1u);
	EXPECT_EQ(first->useCount, 1u) << "the first panel is untouched";
	EXPECT_EQ(layout(copyId), layout(first->id));
	EXPECT_EQ(layout(copyId), "S2(4242,9)");
	std::vector<uint32_t> copied = elementIds(copyId);
	EXPECT_EQ(copied.size(), 3u);
	for (uint32_t id : copied)
		EXPECT_EQ(std::count(originalElements.begin(), originalElements.end(), id), 0) << "new element ids";
	EXPECT_EQ(elementIds(first->id), originalElements);
	// Children are copied before their parent: the split element comes last.
	EXPECT_EQ(copy->topElementID, copied.back());
	EXPECT_EQ(rows.row(copyId).get<uint32_t>(0x104e20), copy->topElementID) << "the copy's layout is stored";
}

TEST_F(PanelsTest, UserWithoutPanelGetsOneShowingTheDefaultNetworkMap)
{
	struct Case {
		std::vector<std::string> networkMaps;
		std::string shown;  // name of the map shown, "" for the Network Maps map itself
	};
	// A map named "Local" wins even when another was put before it. Without one the first map put
	// is shown, and with no maps at all the map of network maps itself.
	const Case cases[] = {
		{{"Office", "Local", "Lab"}, "Local"},
		{{"Office", "Lab"}, "Office"},
		{{}, ""},
	};
	uint32_t connection = 0x10001;
	for (const Case& c : cases) {
		netMaps->clear();
		for (const std::string& n : c.networkMaps)
			netMaps->put(n);
		// A new user and connection for each case: a user served earlier already has a panel, and
		// the choice of a default map would not be made again.
		std::string user = "user" + std::to_string(connection);
		uint32_t panelId = openId(user, connection++);
		SrvPanel* panel = panels->find(panelId);
		ASSERT_NE(panel, nullptr);
		EXPECT_EQ(panel->admin, user);
		EXPECT_EQ(panel->name, user + " ::1");
		EXPECT_EQ(panel->useCount, 1u);
		PanelElement* top = element(panel->topElementID);
		ASSERT_NE(top, nullptr);
		EXPECT_FALSE(top->split);
		EXPECT_EQ(top->panelID, panelId);
		uint32_t expected = c.shown.empty() ? kNetMaps : netMaps->findByName(c.shown)->id;
		EXPECT_EQ(top->objID, expected) << c.shown;
	}
}

TEST_F(PanelsTest, RequestWithoutUserServesTheEmptyUserName)
{
	SrvPanel* nobodys = putPanel("shared", "");
	// No SYS_USER is sent. The panel whose admin is empty is the match, so a missing user counts
	// as the empty name.
	message reply = looper.call({kPanels}, PANELS_CMD_OPEN, {}, zt::PERM_READ, {0x10001});
	EXPECT_EQ(reply.get<uint32_t>(PANELS_PANEL_ID), nobodys->id);
}

TEST_F(PanelsTest, TemplateWithoutLayoutGivesACopyWithoutLayout)
{
	SrvPanel* first = putPanel("alice's", "alice", true);
	// The id must not be carried over: the copy ends with BADID, not with 999, since there was no
	// element to copy.
	first->topElementID = 999;  // names no element
	ASSERT_EQ(openId("alice", 0x10001), first->id);
	SrvPanel* copy = panels->find(openId("alice", 0x10002));
	EXPECT_EQ(copy->topElementID, BADID);
}

TEST_F(PanelsTest, CopyOfALoopingLayoutEnds)
{
	// A client can point a child back at an ancestor with plain sets.
	SrvPanel* first = putPanel("alice's", "alice");
	ASSERT_FALSE(zt::isError(split(first->id, first->topElementID, true)));
	PanelElement* top = element(first->topElementID);
	// The split's second child is now the split itself, and the leaf showing 7 hangs loose. The
	// copy therefore has two elements, the split and its first leaf, and its secondID names no
	// element.
	top->secondID = top->id;
	ASSERT_EQ(openId("alice", 0x10001), first->id);
	SrvPanel* copy = panels->find(openId("alice", 0x10002));
	EXPECT_EQ(elementIds(copy->id).size(), 2u);
	EXPECT_EQ(element(element(copy->topElementID)->secondID), nullptr);
}

TEST_F(PanelsTest, OpenNeedsReadPermissionOnly)
{
	putPanel("alice's", "alice");
	EXPECT_FALSE(zt::isError(open("alice", 0x10001, zt::PERM_READ)));
	EXPECT_EQ(zt::getError(open("alice", 0x10002, 0)), zt::ERR_NOT_PERMITTED);
	struct Case {
		uint32_t command;
		uint32_t policy;
	};
	for (const Case c : {Case{PANELS_CMD_SPLIT, zt::PERM_WRITE}, Case{PANELS_CMD_UNSPLIT, zt::PERM_WRITE},
			 Case{PANELS_CMD_OPEN, zt::PERM_READ}})
		EXPECT_EQ(panels->getPolicies().required(c.command), c.policy) << c.command;
	// An empty request with write permission gets past the policy and fails on the missing id,
	// which shows that the bits were enough.
	EXPECT_EQ(zt::getError(looper.call({kPanels}, PANELS_CMD_SPLIT, {}, zt::PERM_WRITE)), zt::ERR_MISSING_ID);
}

// --- connections going away ---

TEST_F(PanelsTest, DepartedConnectionGivesItsPanelsBack)
{
	SrvPanel* first = putPanel("alice's", "alice");
	ASSERT_EQ(openId("alice", 0x10001), first->id);
	uint32_t copyId = openId("alice", 0x10002);
	// Collected while the copy exists, since its elements can no longer be found by panel once
	// they are removed.
	std::vector<uint32_t> copyElements = elementIds(copyId);
	ASSERT_FALSE(copyElements.empty());
	// Bob's panel is there to show that a departure gives back just the panels of the connection
	// that left.
	SrvPanel* bobs = putPanel("bob's", "bob");
	ASSERT_EQ(openId("bob", 0x10003), bobs->id);

	// The copy goes: its user still has the first panel.
	looper.departed(0x10002);
	EXPECT_EQ(panels->find(copyId), nullptr);
	for (uint32_t id : copyElements)
		EXPECT_EQ(element(id), nullptr);
	EXPECT_FALSE(rows.has(copyId));
	EXPECT_EQ(first->useCount, 1u);

	// The user's last panel stays, free for the next connection.
	looper.departed(0x10001);
	EXPECT_EQ(panels->find(first->id), first);
	EXPECT_EQ(first->useCount, 0u);
	EXPECT_FALSE(elementIds(first->id).empty());
	ASSERT_EQ(panels->panelsInUse().size(), 1u);
	EXPECT_EQ(panels->panelsInUse()[0].panel.get(), bobs);
	// A new connection gets the same panel again, so the hold was released and not merely the
	// count lowered.
	EXPECT_EQ(openId("alice", 0x10004), first->id);
}

TEST_F(PanelsTest, ConnectionHoldingTwoPanelsLeavesOneFreePanel)
{
	SrvPanel* shared = putPanel("shared", "");
	// All requests here come from one connection without a user name, so both panels belong to the
	// empty user and are given back by a single departure.
	auto openShared = [&] {
		return looper.call({kPanels}, PANELS_CMD_OPEN, {}, zt::PERM_READ, {0x10001}).get<uint32_t>(PANELS_PANEL_ID);
	};
	ASSERT_EQ(openShared(), shared->id);
	// The same connection asks again: the panel is held, so it gets a copy.
	uint32_t copyId = openShared();
	ASSERT_NE(copyId, shared->id);
	// The id is kept because the departure removes this panel, and the pointer must not be used
	// after that.
	uint32_t sharedId = shared->id;

	// Given back in the order held: the first goes while the copy exists,
	// the copy is then the user's last panel and stays, free.
	looper.departed(0x10001);
	EXPECT_EQ(panels->find(sharedId), nullptr);
	ASSERT_NE(panels->find(copyId), nullptr);
	EXPECT_EQ(panels->find(copyId)->useCount, 0u);
	EXPECT_TRUE(panels->panelsInUse().empty());
}

// --- panel rules ---

TEST_F(PanelsTest, ClientAddGetsATopElementAndAUniqueName)
{
	// The clash is with a panel of another user: names are unique over the whole map, not per
	// user.
	putPanel("taken", "x");
	message add;
	add.insert(zt::OBJ_NAME, std::string("taken"));
	message refused = looper.call({kPanels}, zt::CMD_ADDOBJ, add);
	EXPECT_EQ(zt::getErrorText(refused), "already have object with such name");

	netMaps->put("Local");
	// This insert replaces the refused name, so the same request now differs in its name alone.
	add.insert(zt::OBJ_NAME, std::string("fresh"));
	message added = looper.call({kPanels}, zt::CMD_ADDOBJ, add);
	ASSERT_FALSE(zt::isError(added)) << zt::getErrorText(added);
	SrvPanel* panel = panels->find(added.get<uint32_t>(zt::OBJ_ID));
	ASSERT_NE(panel, nullptr);
	PanelElement* top = element(panel->topElementID);
	ASSERT_NE(top, nullptr);
	EXPECT_EQ(top->objID, netMaps->findByName("Local")->id);
	EXPECT_EQ(rows.row(panel->id).get<uint32_t>(0x104e20), top->id) << "stored with its top element";

	message rename;
	rename.insert(zt::OBJ_ID, panel->id);
	rename.insert(zt::OBJ_NAME, std::string("taken"));
	EXPECT_EQ(zt::getErrorText(looper.call({kPanels}, zt::CMD_SETOBJ, rename)), "already have object with such name");
	rename.insert(zt::OBJ_NAME, std::string("fresh"));
	EXPECT_FALSE(zt::isError(looper.call({kPanels}, zt::CMD_SETOBJ, rename))) << "its own name is no clash";
}

TEST_F(PanelsTest, HeldPanelCannotBeRemovedAFreeOneGoesWithItsElements)
{
	SrvPanel* panel = putPanel("alice's", "alice");
	uint32_t panelId = panel->id;
	// Noted before the removal, to check afterwards that no element of the panel is left behind.
	std::vector<uint32_t> ids = elementIds(panelId);
	ASSERT_EQ(openId("alice", 0x10001), panelId);
	message remove;
	remove.insert(zt::OBJ_ID, panelId);
	EXPECT_EQ(zt::getErrorText(looper.call({kPanels}, zt::CMD_REMOVEOBJ, remove)), "panel is used by some user");
	EXPECT_EQ(panels->find(panelId), panel);

	looper.departed(0x10001);
	// The very request refused above now passes: the hold by a connection was the only obstacle.
	EXPECT_FALSE(zt::isError(looper.call({kPanels}, zt::CMD_REMOVEOBJ, remove)));
	EXPECT_EQ(panels->find(panelId), nullptr);
	for (uint32_t id : ids)
		EXPECT_EQ(element(id), nullptr);
}

TEST_F(PanelsTest, InitKeepsTheFirstPanelOfEachUser)
{
	// The panels of alice stand on both sides of bob's, so a check that compared just neighbouring
	// panels would miss the second one.
	SrvPanel* alice1 = putPanel("a1", "alice");
	SrvPanel* bob = putPanel("b1", "bob");
	SrvPanel* alice2 = putPanel("a2", "alice");
	uint32_t alice2Id = alice2->id;
	std::vector<uint32_t> alice2Elements = elementIds(alice2Id);
	putPanel("n1", "");
	putPanel("n2", "");  // panels without a user are left alone
	panels->init();
	EXPECT_EQ(panels->find(alice1->id), alice1);
	EXPECT_EQ(panels->find(bob->id), bob);
	EXPECT_EQ(panels->find(alice2Id), nullptr);
	for (uint32_t id : alice2Elements)
		EXPECT_EQ(element(id), nullptr);
	// Five panels were put and one was dropped: a1, b1, n1 and n2 remain.
	EXPECT_EQ(panels->size(), 4u);
}

TEST_F(PanelsTest, ElementMayNotShowItsOwnPanel)
{
	SrvPanel* panel = putPanel("p", "alice");
	message loop;
	loop.insert(0x104a38, panel->id);  // panelID
	loop.insert(0x104a3e, panel->id);  // objID
	message added = looper.call({kElements}, zt::CMD_ADDOBJ, loop);
	ASSERT_FALSE(zt::isError(added)) << "adds are not checked";

	message set;
	set.insert(zt::OBJ_ID, panel->topElementID);
	// The request names no panel, so the check has to take the panel from the stored element and
	// compare it with the new objID.
	set.insert(0x104a3e, panel->id);
	EXPECT_EQ(zt::getErrorText(looper.call({kElements}, zt::CMD_SETOBJ, set)), "panel loop detected");
	// The refused set left the element as it was; the value is not written first and rejected
	// later.
	EXPECT_EQ(element(panel->topElementID)->objID, kLocalObject);
	set.insert(0x104a3e, 77u);
	EXPECT_FALSE(zt::isError(looper.call({kElements}, zt::CMD_SETOBJ, set)));
}

// --- split and unsplit ---

TEST_F(PanelsTest, SplittingAndUnsplittingTheTopElement)
{
	struct Case {
		bool keepFirst;
		std::string splitShape;
	};
	const Case cases[] = {{false, "S3(7,4242)"}, {true, "S3(4242,7)"}};
	for (const Case& c : cases) {
		// The two cases use the names p0 and p1, since both panels are in the map together.
		SrvPanel* panel = putPanel("p" + std::to_string(c.keepFirst), "alice");
		uint32_t a = panel->topElementID;
		ASSERT_FALSE(zt::isError(split(panel->id, a, c.keepFirst, 3, 7)));
		EXPECT_EQ(layout(panel->id), c.splitShape);
		PanelElement* s = element(panel->topElementID);
		ASSERT_TRUE(s->split);
		EXPECT_EQ(s->panelID, panel->id);
		// The new leaf is the child on the side the old element did not keep.
		uint32_t n = c.keepFirst ? s->secondID : s->firstID;
		EXPECT_LT(n, s->id) << "the new leaf is added before the split element";
		EXPECT_EQ(rows.row(panel->id).get<uint32_t>(0x104e20), s->id) << "the panel is stored";

		// The unsplit removes this element, so its id is saved before the pointer goes stale.
		uint32_t sId = s->id;
		EXPECT_FALSE(zt::isError(unsplit(panel->id, n)));
		// The original leaf is back on top under its own id: it was moved through split and
		// unsplit, not made again.
		EXPECT_EQ(panel->topElementID, a);
		EXPECT_EQ(element(sId), nullptr);
		EXPECT_EQ(element(n), nullptr);
		EXPECT_EQ(layout(panel->id), "4242");
	}
}

TEST_F(PanelsTest, SplittingAChildRewiresItsParent)
{
	SrvPanel* panel = putPanel("p", "alice");
	ASSERT_FALSE(zt::isError(split(panel->id, panel->topElementID, true, 0, 1)));  // S0(4242,1)
	uint32_t second = element(panel->topElementID)->secondID;
	// The leaf showing 1 is split with the new leaf first, giving S1(2,1). That split takes its
	// place as the top's second child, while the panel's topElementID stays as it was.
	ASSERT_FALSE(zt::isError(split(panel->id, second, false, 1, 2)));
	EXPECT_EQ(layout(panel->id), "S0(4242,S1(2,1))");
	uint32_t top = panel->topElementID;

	// Unsplitting the inner new leaf puts its sibling back under the top.
	uint32_t inner = element(top)->secondID;
	uint32_t leaf2 = element(inner)->firstID;
	EXPECT_FALSE(zt::isError(unsplit(panel->id, leaf2)));
	EXPECT_EQ(panel->topElementID, top);
	EXPECT_EQ(layout(panel->id), "S0(4242,1)");
	EXPECT_EQ(element(top)->secondID, second);
	EXPECT_EQ(element(inner), nullptr);
}

TEST_F(PanelsTest, UnknownElementsChangeNothing)
{
	SrvPanel* panel = putPanel("p", "alice");
	std::string before = layout(panel->id);
	size_t count = elements->size();
	for (uint32_t id : {BADID, 12345u}) {
		message s = split(panel->id, id, false);
		// An id that names no element is not an error: the reply holds nothing beyond system
		// fields and the layout is untouched.
		EXPECT_FALSE(zt::isError(s));
		EXPECT_TRUE(zt::withoutSystemFields(s).empty());
		message u = unsplit(panel->id, id);
		EXPECT_FALSE(zt::isError(u));
	}
	// The top element has no parent: unsplitting it does nothing.
	EXPECT_FALSE(zt::isError(unsplit(panel->id, panel->topElementID)));
	EXPECT_EQ(layout(panel->id), before);
	EXPECT_EQ(elements->size(), count);
}

TEST_F(PanelsTest, SplitNamingAnotherPanelsElementIsIgnored)
{
	SrvPanel* mine = putPanel("mine", "alice");
	SrvPanel* theirs = putPanel("theirs", "bob");
	ASSERT_FALSE(zt::isError(split(theirs->id, theirs->topElementID, true, 0, 5)));
	std::string theirLayout = layout(theirs->id);
	std::string myLayout = layout(mine->id);
	size_t count = elements->size();

	uint32_t theirLeaf = element(theirs->topElementID)->secondID;
	// Both places are tried: a top element, whose split would rewire a panel, and a child, whose
	// split would rewire its parent. The request names my panel with their element, so neither
	// layout may change.
	for (uint32_t target : {theirs->topElementID, theirLeaf}) {
		EXPECT_FALSE(zt::isError(split(mine->id, target, false)));
		EXPECT_FALSE(zt::isError(unsplit(mine->id, target)));
	}
	EXPECT_EQ(layout(theirs->id), theirLayout);
	EXPECT_EQ(layout(mine->id), myLayout);
	EXPECT_EQ(elements->size(), count);
}

}  // namespace
