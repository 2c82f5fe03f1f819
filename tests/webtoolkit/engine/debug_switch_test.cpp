// The toolkit's debug lines under the host's switches: the host keeps the
// one pair (--debug and the run-time switch) and the toolkit asks for it at
// each line.
#include "servlet_exchange.h"

#include "platform/courier/lstream.h"
#include "platform/webhost/tdout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ovk {
namespace {

TEST(DebugSwitch, ARequestsDebugLinesReachTheLogOnlyWhileBothHostSwitchesAreOn)
{
	Reference<WebContainerServlet> servlet = new WebContainerServlet();
	struct Case {
		bool enabled;
		bool switched;
		bool lines;
	} cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {true, true, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.switched));
		zt::LogCapture capture;
		tdoutEnabled = c.enabled;
		tdoutSwitch = c.switched;
		test::send(*servlet, {});
		std::vector<std::string> lines = capture.lines(zt::LogLevel::Debug);
		EXPECT_EQ(std::count(lines.begin(), lines.end(), "WebContainerServlet::startSession()"), c.lines ? 1 : 0);
		EXPECT_EQ(lines.empty(), !c.lines);
	}
	tdoutEnabled = false;
	tdoutSwitch = true;
}

}  // namespace
}  // namespace ovk
