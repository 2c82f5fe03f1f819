// The program `wardex`: the monitoring server, or with "--test" the
// self-test run once for every "--db".
#include <arpa/inet.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "archive/tar_extract.h"
#include "base/object/registry.h"
#include "common/maps/handlers.h"
#include "platform/courier/bus_return.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/app/app.h"
#include "server/app/heap_return.h"
#include "server/core/self_test.h"
#include "server/db/database.h"
#include "server/snmp/snmp_walk_limits.h"
#include "server/syslog/syslog_listener.h"

namespace {

constexpr int kExitUsage = 2;

const char* kUsage = "usage: wardex [--commit-ms MS] [--backup-max-entries N] [--syslog-address A.B.C.D]\n"
					 "              [--snmp-rows-bytes N] [--snmp-walk-seconds N] [--batch-bytes N]\n"
					 "       wardex --test [--db]...\n"
					 "       wardex --help\n"
					 "\n"
					 "Without options, the monitoring server: it serves [103] on the bus of\n"
					 "$ZT_ROOT/run/courier.sock and is enabled through its settings on [103, 100].\n"
					 "It stops in order on SIGTERM, SIGINT or the shutdown command.\n"
					 "\n"
					 "--commit-ms MS  commit the database's changes every MS milliseconds\n"
					 "                (default 10000, at least 100)\n"
					 "--backup-max-entries N  refuse to import a backup archive of more than N\n"
					 "                entries (files and folders; default 10000)\n"
					 "--syslog-address A.B.C.D  the syslog listener receives on this local\n"
					 "                address only (default: every address; make run: 127.0.0.1)\n"
					 "--snmp-rows-bytes N  the rows read from devices' SNMP tables keep at most\n"
					 "                N bytes together (default 33554432)\n"
					 "--snmp-walk-seconds N  a walk of a device's SNMP table stops after N\n"
					 "                seconds (default 600)\n"
					 "--batch-bytes N  the clients' open batches queue at most N bytes of\n"
					 "                actions together (default 67108864)\n"
					 "--test  the start-up self-test\n"
					 "--db    with --test: the chart clean-up test on ./test.db, creating the\n"
					 "        tables it lacks; once for every --db\n"
					 "--help  this text\n";

constexpr const char* kCommitOption = "--commit-ms";
constexpr const char* kMaxEntriesOption = "--backup-max-entries";
constexpr const char* kSyslogAddressOption = "--syslog-address";
constexpr const char* kSnmpRowsBytesOption = "--snmp-rows-bytes";
constexpr const char* kSnmpWalkSecondsOption = "--snmp-walk-seconds";
constexpr const char* kBatchBytesOption = "--batch-bytes";

// The value after an option of a number (takesNumber): digits only; nullopt
// when it is anything else.
std::optional<uint32_t> numberArgument(const char* text)
{
	if (!text || !*text || std::strlen(text) > 9 || std::strspn(text, "0123456789") != std::strlen(text))
		return std::nullopt;
	return uint32_t(std::strtoul(text, nullptr, 10));
}

// The value after --syslog-address: a dotted IPv4 address, in network order.
std::optional<uint32_t> addressArgument(const char* text)
{
	in_addr address{};
	if (!text || ::inet_pton(AF_INET, text, &address) != 1)
		return std::nullopt;
	return address.s_addr;
}

bool takesNumber(const char* argument)
{
	return std::strcmp(argument, kCommitOption) == 0 || std::strcmp(argument, kMaxEntriesOption) == 0 ||
		std::strcmp(argument, kSnmpRowsBytesOption) == 0 || std::strcmp(argument, kSnmpWalkSecondsOption) == 0 ||
		std::strcmp(argument, kBatchBytesOption) == 0;
}

// The first argument that is not one of ours (or an option without its
// number, a --syslog-address without an address), or nullptr.
const char* unknownArgument(int argc, char** argv)
{
	for (int i = 1; i < argc; i++) {
		if (takesNumber(argv[i])) {
			if (!numberArgument(i + 1 < argc ? argv[i + 1] : nullptr))
				return argv[i];
			i++;
		} else if (std::strcmp(argv[i], kSyslogAddressOption) == 0) {
			if (!addressArgument(i + 1 < argc ? argv[i + 1] : nullptr))
				return argv[i];
			i++;
		} else if (std::strcmp(argv[i], "--test") != 0 && std::strcmp(argv[i], "--db") != 0) {
			return argv[i];
		}
	}
	return nullptr;
}

bool hasArgument(int argc, char** argv, const char* argument)
{
	for (int i = 0; i < argc; i++)
		if (std::strcmp(argv[i], argument) == 0)
			return true;
	return false;
}

int runTests(int argc, char** argv)
{
	zt::logDebug({}, "test");
	for (int i = 0; i < argc; i++)
		if (std::strcmp(argv[i], "--db") == 0)
			runChartCleanupSelfTest();
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("wardex");
	if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		std::fputs(kUsage, stdout);
		return 0;
	}
	if (const char* unknown = unknownArgument(argc, argv)) {
		std::fprintf(stderr, "wardex: unknown option %s (wardex --help tells how to use it)\n", unknown);
		return kExitUsage;
	}
	zt::logDebug({}, "main in " + std::to_string(argc));
	if (hasArgument(argc, argv, "--test"))
		return runTests(argc, argv);

	for (int i = 1; i + 1 < argc; i++) {
		if (std::strcmp(argv[i], kCommitOption) == 0)
			setCommitPeriodMs(*numberArgument(argv[i + 1]));
		else if (std::strcmp(argv[i], kMaxEntriesOption) == 0)
			ExtractLimits::setBackupMaxEntries(*numberArgument(argv[i + 1]));
		else if (std::strcmp(argv[i], kSyslogAddressOption) == 0)
			setSyslogListenAddress(*addressArgument(argv[i + 1]));
		else if (std::strcmp(argv[i], kSnmpRowsBytesOption) == 0)
			SnmpWalkLimits::setProcessBytesOfAllTables(*numberArgument(argv[i + 1]));
		else if (std::strcmp(argv[i], kSnmpWalkSecondsOption) == 0)
			SnmpWalkLimits::setProcessMsPerWalk(uint64_t(*numberArgument(argv[i + 1])) * 1000);
		else if (std::strcmp(argv[i], kBatchBytesOption) == 0)
			Handlers::setProcessBytesOfAllBatches(*numberArgument(argv[i + 1]));
	}
	tuneAllocatorForServer();
	zt::ignoreSigpipe();
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	ServerLooper looper;
	std::string error;
	if (!looper.connect({SERVER_NUMBER}, &error)) {
		zt::logError({}, error);
		return 1;
	}
	looper.catchStopSignals();
	// Losing the broker (it stopped, or dropped this connection) is logged,
	// and the server goes on with its store and jobs while it connects again.
	zt::BusReturn busReturn(looper);
	App app(looper);
	app.start();
	HeapReturn heapReturn(&looper);
	heapReturn.start();
	return app.run();
}
