/*
 * Tests the decisions made before any file is touched: which installed packages are to be removed
 * or enabled, and which candidates are kept for installation. The planning tests set actions,
 * dependencies and conflicts on packages in the shared context, call planStates, and compare the
 * two resulting lists and the printed text. The Relations tests check the version range and
 * conflict rules on plain PackageInfo objects. The last test draws a progress bar for a file with
 * a damaged length.
 */
#include "installer/file_transaction.h"
#include "installer/relations.h"

#include "archive/package_reader.h"
#include "tests/installer/package_maker/test_package.h"

#include "tests/installer/unit/installer_context.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace installer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class StatePlanTest : public InstallerContextTest {
protected:
	// Plans without printing; the names of the two lists.
	bool plan(std::vector<std::string>& removals, std::vector<std::string>& enables, int report = 1)
	{
		// planStates fills lists of pointers to the installed packages, so the names are copied
		// out here. They are appended, which means a caller should pass empty vectors.
		std::list<InstalledPackage*> r, e;
		testing::internal::CaptureStdout();
		bool ok = context.planStates(r, e, report);
		printed = testing::internal::GetCapturedStdout();
		for (InstalledPackage* p : r)
			removals.push_back(p->name);
		for (InstalledPackage* p : e)
			enables.push_back(p->name);
		return ok;
	}
	std::string printed;
};

// A disabled dependant does not hold its provider back; it goes along, and ahead of lib because it
// depends on it. The package base is there only so that something stays active, as a plan that
// leaves nothing active is refused.
TEST_F(StatePlanTest, DisabledPackageWhoseOnlyProviderGoesIsUninstalled)
{
	add("lib").action = InstalledPackage::kUninstall;
	InstalledPackage& user = add("user");
	user.deps = {{"lib"}};
	user.disabled = true;
	add("base");
	std::vector<std::string> removals, enables;
	ASSERT_TRUE(plan(removals, enables));
	EXPECT_THAT(removals, ElementsAre("user", "lib"));
}

TEST_F(StatePlanTest, RequiredPackageIsNotUninstalledOrDisabled)
{
	// An enabled user keeps lib in place. The request is dropped with a warning and the plan still
	// succeeds, so a true result does not mean that every action is carried out.
	for (int action : {InstalledPackage::kUninstall, InstalledPackage::kDisable}) {
		context.installed.clear();
		add("lib", 0x01026601).action = action;
		add("user").deps = {{"lib"}};
		std::vector<std::string> removals, enables;
		ASSERT_TRUE(plan(removals, enables));
		EXPECT_TRUE(removals.empty());
		EXPECT_THAT(printed,
			HasSubstr(std::string("WARNING: can not ") + actionWord(action) + " lib-1.2.1: user depends on it"));
	}
}

// The package being enabled wins whether it names the conflict itself, as with theirs, or is named
// by the other side, as with mine.
TEST_F(StatePlanTest, EnablingDisablesConflictsInEitherDirection)
{
	InstalledPackage& wanted = add("wanted");
	wanted.disabled = true;
	wanted.action = InstalledPackage::kEnable;
	wanted.conflicts = {{"theirs"}};
	add("theirs");
	add("mine").conflicts = {{"wanted"}};
	std::vector<std::string> removals, enables;
	ASSERT_TRUE(plan(removals, enables));
	EXPECT_THAT(removals, ElementsAre("mine", "theirs"));
	EXPECT_THAT(enables, ElementsAre("wanted"));
}

// A package with a scheduled enable beats one that is merely enabled, whichever side declares the
// conflict. When both are scheduled, the one declaring the conflict stays; when both declare it,
// the later one in the installed list stays, which is b. Whether a scheduled package was disabled
// before makes no difference.
TEST_F(StatePlanTest, EnabledPackageWithAScheduledEnableTakesPartInConflicts)
{
	enum State { Enabled, EnabledScheduled, DisabledScheduled };
	struct Case {
		State a, b;  // a comes first in the installed list
		bool aConflictsB, bConflictsA;
		const char* active;  // the packages enabled once the plan is carried out
	} cases[] = {
		{EnabledScheduled, Enabled, true, false, "a"},
		{EnabledScheduled, Enabled, false, true, "a"},
		{Enabled, EnabledScheduled, true, false, "b"},
		{EnabledScheduled, DisabledScheduled, true, false, "a"},
		{EnabledScheduled, DisabledScheduled, false, true, "b"},
		{DisabledScheduled, EnabledScheduled, true, false, "a"},
		{DisabledScheduled, EnabledScheduled, false, true, "b"},
		{EnabledScheduled, DisabledScheduled, true, true, "b"},
		{DisabledScheduled, DisabledScheduled, true, true, "b"},
	};
	int n = 0;
	for (const Case& c : cases) {
		context.installed.clear();
		auto place = [&](const char* name, State state, bool conflicts, const char* other) {
			InstalledPackage& p = add(name);
			p.disabled = state == DisabledScheduled;
			p.action = state == Enabled ? InstalledPackage::kNone : InstalledPackage::kEnable;
			if (conflicts)
				p.conflicts = {{other}};
		};
		place("a", c.a, c.aConflictsB, "b");
		place("b", c.b, c.bConflictsA, "a");
		add("base");
		std::vector<std::string> removals, enables;
		ASSERT_TRUE(plan(removals, enables)) << "case " << n;
		std::string active;
		for (auto& p : context.installed) {
			bool removed = std::find(removals.begin(), removals.end(), p->name) != removals.end();
			bool enabling = std::find(enables.begin(), enables.end(), p->name) != enables.end();
			// A package ends up active when it is not removed and was either enabled already or is
			// in the list to enable. The helper base is left out of the result.
			if (p->name != "base" && !removed && (!p->disabled || enabling))
				active += p->name;
		}
		EXPECT_EQ(active, c.active) << "case " << n++;
	}

	// Its dependants see it as the provider it is.
	context.installed.clear();
	// Here lib is already enabled and has an enable scheduled as well. It must still count as
	// present, or user would lose its provider.
	add("lib").action = InstalledPackage::kEnable;
	add("user").deps = {{"lib"}};
	std::vector<std::string> removals, enables;
	ASSERT_TRUE(plan(removals, enables));
	EXPECT_TRUE(removals.empty());
}

// A refused plan also clears the actions, so a later plan does not start from the same rejected
// requests.
TEST_F(StatePlanTest, PlanLeavingNothingActiveIsRefused)
{
	add("a").action = InstalledPackage::kUninstall;
	add("b").action = InstalledPackage::kDisable;
	std::vector<std::string> removals, enables;
	EXPECT_FALSE(plan(removals, enables));
	EXPECT_THAT(printed, HasSubstr("ERROR: can not uninstall or disable all packages"));
	EXPECT_EQ(context.installed[0]->action, InstalledPackage::kNone);
	EXPECT_EQ(context.installed[1]->action, InstalledPackage::kNone);
}

TEST_F(StatePlanTest, EnabledBundleWithOnlyDisabledMembersIsUninstalled)
{
	InstalledPackage& bundle = add("bundle");
	bundle.isBundle = true;
	for (const char* name : {"m1", "m2"}) {
		InstalledPackage& m = add(name);
		// Both bounds equal the default version that add gives the bundle, so each member refers
		// to exactly this bundle.
		m.bundleRef = {"bundle", 0x01006600, 0x01006600, 0};
		m.disabled = true;
	}
	add("other");
	std::vector<std::string> removals, enables;
	ASSERT_TRUE(plan(removals, enables));
	EXPECT_THAT(removals, ElementsAre("bundle"));
}

TEST_F(StatePlanTest, SelectionDropsOlderAndEqualOverlappingCandidates)
{
	PackageInfo old, fresh, twinA, twinB, other;
	old.name = fresh.name = "foo";
	old.version = 0x01006600;
	fresh.version = 0x02006600;
	twinA.name = twinB.name = "twin";
	twinA.version = twinB.version = 0x01006600;
	other.name = "other";
	other.deps = {{"foo"}};
	// The order is mixed on purpose: other comes first although it needs foo, and must end up
	// behind fresh. The two twins share name and version, and neither of them stays in the list.
	std::list<PackageInfo*> candidates = {&other, &old, &twinA, &fresh, &twinB};
	testing::internal::CaptureStdout();
	context.selectCandidates(candidates, kNoBound, true);
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_THAT(candidates, ElementsAre(&fresh, &other)) << "dependants after what they need";
	EXPECT_THAT(out, HasSubstr("omitting package foo-1.0: newer package is already provided"));

	// With a lower bound (a downgrade) the older of two overlapping candidates wins.
	PackageInfo tooOld;
	tooOld.name = "bar";
	tooOld.version = 0x00056600;
	std::list<PackageInfo*> bounded = {&tooOld, &fresh, &old};
	testing::internal::CaptureStdout();
	// The bound is inclusive: foo 1.0 equals 0x01006600 and stays, while bar 0.5 lies below it.
	// Between foo 1.0 and 2.0 the older one is kept, the reverse of the choice without a bound.
	context.selectCandidates(bounded, 0x01006600, true);
	out = testing::internal::GetCapturedStdout();
	EXPECT_THAT(bounded, ElementsAre(&old));
	EXPECT_THAT(out, HasSubstr("ommitting package bar-0.5: not allowed"));
	EXPECT_THAT(out, HasSubstr("omitting package foo-2.0: older package is already provided"));
}

// Two packages providing the same name conflict in one direction only: the one with the higher
// flags value, 5 against 1, conflicts with the lower. Equal values give no conflict either way.
TEST(Relations, ProvisionPrecedenceDecidesConflict)
{
	struct Case {
		int32_t flagsA, flagsB;
		bool aOverB, bOverA;
	} cases[] = {
		{0, 0, false, false},
		{5, 1, true, false},
		{1, 5, false, true},
	};
	for (const Case& c : cases) {
		PackageInfo a, b;
		a.name = "a";
		b.name = "b";
		a.provides = {{"web", 0, 0, c.flagsA}};
		b.provides = {{"web", 0, 0, c.flagsB}};
		EXPECT_EQ(conflictsWith(a, b), c.aOverB) << c.flagsA << " " << c.flagsB;
		EXPECT_EQ(conflictsWith(b, a), c.bOverA) << c.flagsA << " " << c.flagsB;
	}
}

// Both bounds are inclusive and an upper bound of 0 means no limit. So 0 to 5 meets 5 to 9 at 5,
// whereas 10 with no limit starts beyond 9. Ranges of different names never overlap.
TEST(Relations, VersionRanges)
{
	struct Case {
		DependencyRef a, b;
		bool overlap;
	} cases[] = {
		{{"x", 0, 0}, {"x", 5, 9}, true},
		{{"x", 10, 0}, {"x", 5, 9}, false},
		{{"x", 0, 4}, {"x", 5, 9}, false},
		{{"x", 9, 9}, {"x", 5, 9}, true},
		{{"x", 0, 5}, {"x", 5, 9}, true},
		{{"x", 0, 0}, {"y", 0, 0}, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(rangesOverlap(c.a, c.b), c.overlap) << c.a.minVersion << "-" << c.a.maxVersion;
}

TEST(Relations, ARequirementTakesBothOfItsBounds)
{
	const DependencyRef fiveToNine{"x", 5, 9};
	const struct {
		PackageVersion version;
		bool meets;
	} cases[] = {{4, false}, {5, true}, {9, true}, {10, false}};
	for (const auto& c : cases) {
		PackageInfo p;
		p.name = "x";
		p.version = c.version;
		EXPECT_EQ(satisfies(p, fiveToNine), c.meets) << "version " << c.version;
	}
}

TEST_F(StatePlanTest, ProgressBarStaysWithinItsWidth)
{
	wardex::test::TestPackage foo;
	foo.name = "foo";
	std::string damaged = wardex::test::packageFile(foo);
	for (uint32_t length : {0u, 3u}) {
		std::string bytes = damaged;
		// The length is stored low byte first, so byte 4 alone carries the 0 or 3.
		bytes[4] = char(length), bytes[5] = bytes[6] = bytes[7] = 0;  // the header's length
		std::istringstream source(bytes);
		zt::PackageReader parts(source, false);
		parts.wantedParts() = {4};
		parts.nextPart();
		// More is skipped than the damaged length allows for. With 3, an unlimited bar would have
		// 20 * 60 / 3 = 400 marks, and 0 cannot serve as a divisor; both must give a full bar of
		// 60.
		parts.ignore(20);
		testing::internal::CaptureStdout();
		context.showProgressBar(parts, "installing foo");
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(context.progressLine, "installing foo [" + std::string(60, '#') + "]") << length;
		// The line is kept in the shared context, so it is cleared to make the next round draw its
		// own.
		context.progressLine.clear();
	}
}

}  // namespace
}  // namespace installer
