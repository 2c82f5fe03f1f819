// The program `wardex`: the monitoring server, or with "--test" the
// self-test run once for every "--db".
#include <arpa/inet.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
#include "server/notify/mail_test_account.h"
#include "server/snmp/snmp_walk_limits.h"
#include "server/syslog/syslog_listener.h"

namespace {

constexpr int kExitUsage = 2;

const char* kUsage = "usage: wardex [--commit-ms MS] [--backup-max-entries N] [--syslog-address A.B.C.D]\n"
					 "              [--snmp-rows-bytes N] [--snmp-walk-seconds N] [--batch-bytes N]\n"
					 "              [--undo-bytes N] [--max-mail-kib N] [--mail-tests N] [--bus-queue-bytes N]\n"
					 "       wardex --test [--db]...\n"
					 "       wardex --help\n"
					 "\n"
					 "Without options, the monitoring server: it serves [103] on the bus of\n"
					 "$ZT_ROOT/run/courier.sock and is enabled through its settings on [103, 100].\n"
					 "It stops in order on SIGTERM, SIGINT or the shutdown command.\n"
					 "\n"
					 "--commit-ms MS  commit the database's changes every MS milliseconds\n"
					 "                (default 10000; a period below 100 counts as 100)\n"
					 "--backup-max-entries N  refuse to import a backup archive of more than N\n"
					 "                entries (files and folders; default 10000)\n"
					 "--syslog-address A.B.C.D  the syslog listener receives on this local\n"
					 "                address only (default: every address; make run: 127.0.0.1)\n"
					 "--snmp-rows-bytes N  the rows read from devices' SNMP tables keep at most\n"
					 "                N bytes together (default 33554432)\n"
					 "--snmp-walk-seconds N  a walk of a device's SNMP table stops after N\n"
					 "                seconds (default 600)\n"
					 "--batch-bytes N  the clients' open batches queue at most N bytes of\n"
					 "                actions together (default 67108864, at least 1)\n"
					 "--undo-bytes N  the undo and redo steps together hold at most N bytes;\n"
					 "                the oldest step goes first (default 67108864, at least 1)\n"
					 "--max-mail-kib N  an e-mail notification's test sends a text of at most\n"
					 "                N KiB (default 256, as talmord's own option; at most 16384)\n"
					 "--mail-tests N  at most N e-mail tests wait for the e-mail service at once,\n"
					 "                a user or a requester half of them (default 16, at least 1)\n"
					 "--bus-queue-bytes N  once N bytes wait to be sent to the broker, no more\n"
					 "                requests are taken from it until half of them went\n"
					 "                (default 8388608, at least 65536)\n"
					 "--test  the start-up self-test\n"
					 "--db    with --test: the chart clean-up test on ./test.db, creating the\n"
					 "        tables it lacks; once for every --db\n"
					 "--help  this text\n";

constexpr const char* kSyslogAddressOption = "--syslog-address";
constexpr uint32_t kMostNumber = 999999999;  // nine digits: no overflow of uint32_t
// A test's text beyond the largest bus frame could never be sent.
constexpr uint32_t kMostMailKib = 16384;

// An option followed by a number, and what it sets. A bound of 0 batch bytes
// would refuse every batch's action, so that one starts at 1; the commit
// period takes 0 as "as often as allowed" (its least).
struct NumberOption {
	const char* name;
	const char* unit;
	uint32_t least;
	void (*apply)(uint32_t value);
};
const NumberOption kNumberOptions[] = {
	{"--commit-ms", "milliseconds", 0, [](uint32_t ms) { setCommitPeriodMs(ms); }},
	{"--backup-max-entries", "entries", 0, [](uint32_t n) { ExtractLimits::setBackupMaxEntries(n); }},
	{"--snmp-rows-bytes", "bytes", 0, [](uint32_t n) { SnmpWalkLimits::setProcessBytesOfAllTables(n); }},
	{"--snmp-walk-seconds", "seconds", 0, [](uint32_t s) { SnmpWalkLimits::setProcessMsPerWalk(uint64_t(s) * 1000); }},
	{"--batch-bytes", "bytes", 1, [](uint32_t n) { Handlers::setProcessBytesOfAllBatches(n); }},
	{"--undo-bytes", "bytes", 1, [](uint32_t n) { HistoryActions::setProcessBytesOfHistory(n); }},
	{"--max-mail-kib", "KiB", 1,
		[](uint32_t n) { setProcessMailTestTextBytes(size_t(std::min(n, kMostMailKib)) << 10); }},
	{"--mail-tests", "tests", 1, [](uint32_t n) { setProcessMailTestsInFlight(n); }},
	{"--bus-queue-bytes", "bytes", 65536, [](uint32_t n) { zt::Looper::setProcessQueueBytes(n); }},
};

const NumberOption* findNumberOption(const char* name)
{
	for (const NumberOption& option : kNumberOptions)
		if (std::strcmp(option.name, name) == 0)
			return &option;
	return nullptr;
}

// The value after an option of a number: digits only, at least least.
std::optional<uint32_t> numberArgument(const char* text, uint32_t least)
{
	if (!text || !*text || std::strlen(text) > 9 || std::strspn(text, "0123456789") != std::strlen(text))
		return std::nullopt;
	uint32_t value = uint32_t(std::strtoul(text, nullptr, 10));
	return value < least ? std::nullopt : std::optional<uint32_t>(value);
}

// The value after --syslog-address: a dotted IPv4 address, in network order.
std::optional<uint32_t> addressArgument(const char* text)
{
	in_addr address{};
	if (!text || ::inet_pton(AF_INET, text, &address) != 1)
		return std::nullopt;
	return address.s_addr;
}

// What is wrong with the arguments, and the value wanted where one was bad.
struct ArgumentFault {
	std::string text;
	std::string wanted;
};

ArgumentFault valueFault(const char* option, const char* value, std::string wanted)
{
	return {value ? "bad value for " + std::string(option) + ": " + value : "missing value for " + std::string(option),
		std::move(wanted)};
}

// Reads the options into settings, to be applied once all are read; the
// fault of the first one that is not ours or lacks a good value, if any.
std::optional<ArgumentFault> readArguments(int argc, char** argv, std::vector<std::function<void()>>& settings)
{
	for (int i = 1; i < argc; i++) {
		const char* name = argv[i];
		const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
		if (const NumberOption* option = findNumberOption(name)) {
			std::optional<uint32_t> number = numberArgument(value, option->least);
			if (!number)
				return valueFault(name, value,
					std::string("a number of ") + option->unit + " from " + std::to_string(option->least) + " to " +
						std::to_string(kMostNumber));
			settings.push_back([option, n = *number] { option->apply(n); });
			i++;
		} else if (std::strcmp(name, kSyslogAddressOption) == 0) {
			std::optional<uint32_t> address = addressArgument(value);
			if (!address)
				return valueFault(name, value, "a dotted IPv4 address, such as 127.0.0.1");
			settings.push_back([a = *address] { setSyslogListenAddress(a); });
			i++;
		} else if (std::strcmp(name, "--test") != 0 && std::strcmp(name, "--db") != 0) {
			return ArgumentFault{"unknown option " + std::string(name), {}};
		}
	}
	return std::nullopt;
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
	std::vector<std::function<void()>> settings;
	if (std::optional<ArgumentFault> fault = readArguments(argc, argv, settings)) {
		std::fprintf(stderr, "wardex: %s (%s%swardex --help tells how to use it)\n", fault->text.c_str(),
			fault->wanted.c_str(), fault->wanted.empty() ? "" : "; ");
		return kExitUsage;
	}
	zt::logDebug({}, "main in " + std::to_string(argc));
	if (hasArgument(argc, argv, "--test"))
		return runTests(argc, argv);
	for (const auto& setting : settings)
		setting();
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
