// Label templates: how a text splits into literal and expression parts, and
// when a template reports (once, on change, before a slow value arrives).
#include <gtest/gtest.h>

#include "platform/courier/runner.h"
#include "server/labels/label_template.h"
#include "tests/server/calc/calc_fixture.h"

namespace calctest {
namespace {

class LabelTemplates : public CalcFixture {
protected:
	LabelTemplates() : previous_(zt::getRunner()) { zt::setRunner(&runner); }
	~LabelTemplates() override { zt::setRunner(previous_); }

	// A template whose reports go to `reports`.
	ref<LabelTemplate> label(const std::string& text, uint32_t refreshMs = 0)
	{
		return new LabelTemplate(language, text, refreshMs, device.get(), nullptr,
			[this](const std::string& shown) { reports.push_back(shown); });
	}

	zt::ThinRunner runner;
	std::vector<std::string> reports;

private:
	zt::ThinRunner* previous_;
};

TEST_F(LabelTemplates, TextSplitsIntoLiteralsAndExpressions)
{
	struct Case {
		const char* text;
		const char* shown;
		size_t expressions;
	};
	const Case cases[] = {
		{"[1 + 1]", "2", 1},
		{"[1 +]", "[1 +]", 0},
		{"a [string_size(\"x]y\")] b", "a 3 b", 1},
		{"[if(1, \"]yes\", \"no\")]", "]yes", 1},
		{"Device [Device.Name", "Device [Device.Name", 0},
		{"Device [Device.Name] ([Device.Type])", "Device [Device.Name] ([Device.Type])", 0},
		{"[1][2]\\[3]", "12\\3", 3},
		{"", "", 0},
	};
	for (const Case& c : cases) {
		reports.clear();
		ref<LabelTemplate> shown = label(c.text);
		EXPECT_EQ(shown->expressionCount(), c.expressions) << c.text;
		EXPECT_TRUE(reports.empty()) << "the first round waits for the main loop";
		clock.advance(0);
		EXPECT_EQ(reports, std::vector<std::string>{c.shown}) << c.text;
	}
}

TEST_F(LabelTemplates, ARefreshingLabelReportsOnlyWhenItsTextChanges)
{
	services.readings = {5, 5, 7, 7, 7};
	ref<LabelTemplate> load = label("load [oid(\"1.3.6.1.2.1.25.3.3.1.2.1\")]%", 10000);
	ref<LabelTemplate> fixed = label("Device [Device.Name]", 10000);
	// Rounds at 0, 10, 20, 30 and 40 s.
	for (int round = 0; round < 4; ++round)
		clock.advance(10000);
	EXPECT_EQ(services.calls, 5);
	EXPECT_EQ(reports, (std::vector<std::string>{"load 5%", "Device [Device.Name]", "load 7%"}));
}

// The literal parts show before a slow value; the value reports again.
TEST_F(LabelTemplates, ASlowValueFollowsTheLiteralParts)
{
	services.deferred = true;
	services.readings = {42};
	ref<LabelTemplate> uptime = label("up [oid(\"1.3.6.1.2.1.1.3.0\")] s", 10000);
	clock.advance(0);
	EXPECT_EQ(reports, std::vector<std::string>{"up  s"});
	services.releaseAll();
	EXPECT_EQ(reports, (std::vector<std::string>{"up  s", "up 42 s"}));
}

TEST_F(LabelTemplates, ADroppedTemplateReportsNothing)
{
	services.deferred = true;
	ref<LabelTemplate> dropped = label("[oid(\"1.3.6.1.2.1.1.3.0\")]");
	clock.advance(0);
	dropped = nullptr;
	services.releaseAll();
	EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace calctest
