// The server's history handlers alone on the bus, for black-box tests: a
// database in the folder given as the first argument, the outages (18) and
// chart value tables (69-72) on a looper serving 103, and a chart manager
// feeding the raw table. Serves until SIGTERM or SIGINT. Handler 900 lets a
// test write outages and chart values as probing would, commit at once
// instead of every 10 s, and look inside the tables.
#include <csignal>
#include <cstdio>
#include <deque>
#include <string>
#include <sys/stat.h>

#include "platform/courier/errors.h"
#include "platform/courier/looper.h"
#include "server/db/database.h"
#include "server/dbchart/chart_manager.h"
#include "server/history/history_tables.h"
#include "tests/server/integration/history_bus_diag.h"

namespace {

constexpr uint32_t kServerNumber = 103;
using namespace history_bus;

class Diagnostics : public zt::Handler {
public:
	Diagnostics(ServerDatabase& database, HistoryTables& tables, ChartManager& charts)
		: database_(database), tables_(tables), charts_(charts)
	{
		database_.addCommitCallback([this] { commitDone(); });
	}

	zt::message cmdUnknown(const zt::message& r, uint32_t command) override
	{
		Outages& outages = tables_.outages().outages();
		switch (command) {
		case DIAG_CMD_DOWN:
			outages.serviceDown(r.get<uint32_t>(KEY_SERVICE), r.get<uint32_t>(KEY_DEVICE), r.get<uint32_t>(KEY_MAP),
				r.get<uint32_t>(KEY_TIME));
			return {};
		case DIAG_CMD_UP:
			outages.serviceUp(r.get<uint32_t>(KEY_SERVICE), r.get<uint32_t>(KEY_TIME));
			return {};
		case DIAG_CMD_VALUE: {
			uint32_t source = r.get<uint32_t>(KEY_SOURCE);
			if (!charts_.hasSource(source))
				charts_.registerSource(source, {});
			charts_.add(source, r.get<uint32_t>(KEY_TIME), r.get<uint32_t>(KEY_VALUE));
			return {};
		}
		case DIAG_CMD_COMMIT:
			commitWhenWritten(r);
			return noReply();
		case DIAG_CMD_STATE:
			return state();
		default:
			return Handler::cmdUnknown(r, command);
		}
	}

private:
	zt::message state()
	{
		zt::message m;
		m.insert(KEY_OUTAGE_SUBSCRIPTIONS, uint32_t(tables_.outages().subscriptionCount()));
		m.insert(KEY_OUTAGE_QUERIES, uint32_t(tables_.outages().runningQueryCount()));
		m.insert(KEY_CHART_SUBSCRIPTIONS, uint32_t(tables_.chart(kChartRaw).subscriptionCount()));
		m.insert(KEY_CHART_QUERIES, uint32_t(tables_.chart(kChartRaw).runningQueryCount()));
		m.insert(KEY_COMMITS, database_.completedCommits());
		return m;
	}
	// Outage changes wait for their service's last stored outage before they
	// are written: the commit waits for them, as the 10 s tick would catch
	// them.
	void commitWhenWritten(const zt::message& request)
	{
		if (tables_.outages().outages().waitingCount() != 0) {
			looper()->addTimer(std::chrono::milliseconds(10), [this, request] { commitWhenWritten(request); });
			return;
		}
		if (!database_.hasPendingWrites()) {
			replyMessage(request, state());
			return;
		}
		database_.commitTick();
		waiting_.push_back({database_.openSequence(), request});
	}
	void commitDone()
	{
		while (!waiting_.empty() && waiting_.front().first <= database_.completedCommits()) {
			zt::message request = std::move(waiting_.front().second);
			waiting_.pop_front();
			replyMessage(request, state());
		}
	}

	ServerDatabase& database_;
	HistoryTables& tables_;
	ChartManager& charts_;
	std::deque<std::pair<uint32_t, zt::message>> waiting_;  // (commit sequence, request)
};

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: history_bus_process DATADIR\n");
		return 2;
	}
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::Looper looper;
	looper.addSignal(SIGTERM, [&](int) { looper.leave(); });
	looper.addSignal(SIGINT, [&](int) { looper.leave(); });

	mkdir(argv[1], 0700);
	ServerDatabase database(&looper);
	{
		HistoryTables tables(database);
		tables.registerOn(looper);
		if (!database.open(argv[1])) {
			std::fprintf(stderr, "history_bus_process: cannot open the database in %s\n", argv[1]);
			return 1;
		}
		tables.prepareQueries();
		ref<ChartManager> charts = new ChartManager(database, 0, &looper);
		tables.attachCharts(*charts);
		database.startCommitTimer();
		Diagnostics diagnostics(database, tables, *charts);
		looper.addHandler(kDiagnosticHandler, &diagnostics);
		// Served only once every handler is in place: a test starts talking
		// as soon as the broker lists the number.
		std::string error;
		if (!looper.connect({kServerNumber}, &error)) {
			std::fprintf(stderr, "history_bus_process: %s\n", error.c_str());
			return 1;
		}
		std::printf("history_bus_process: serving %u\n", kServerNumber);
		std::fflush(stdout);
		while (looper.step(true)) {
		}
		looper.removeHandler(kDiagnosticHandler);
		database.close();
	}
	return 0;
}
