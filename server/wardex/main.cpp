// The program `wardex`: the monitoring server, or with "--test" the
// self-test run once for every "--db".
#include <csignal>
#include <cstring>
#include <string>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/app/app.h"
#include "server/core/self_test.h"

namespace {

constexpr uint32_t kServerNumber = 103;

bool hasArgument(int argc, char** argv, const char* argument)
{
	for (int i = 0; i < argc; i++)
		if (std::strcmp(argv[i], argument) == 0)
			return true;
	return false;
}

int runTests(int argc, char** argv)
{
	zt::logLine({}, "test");
	for (int i = 0; i < argc; i++)
		if (std::strcmp(argv[i], "--db") == 0)
			runChartCleanupSelfTest();
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::logLine({}, "main in " + std::to_string(argc));
	if (hasArgument(argc, argv, "--test"))
		return runTests(argc, argv);

	zt::ignoreSigpipe();
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	ServerLooper looper;
	std::string error;
	if (!looper.connect({kServerNumber}, &error)) {
		zt::logLine({}, "wardex: " + error);
		return 1;
	}
	looper.catchStopSignals();
	// Without its bus the server still stops in order: its last writes are flushed.
	looper.onBrokerLost = [&looper] { looper.shutdown(); };
	App app(looper);
	app.start();
	return app.run();
}
