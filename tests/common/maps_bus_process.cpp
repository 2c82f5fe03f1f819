// The server's maps alone on the bus, for black-box tests: a registry, the map
// catalogue on a looper serving 103 and rows kept in memory. Serves until
// SIGTERM or SIGINT, then tears the maps down and exits with 0. Handler 900
// lets a test look inside and make server-side changes.
#include <csignal>
#include <cstdio>
#include <string>

#include "base/schema/common.h"
#include "common/maps/catalogue.h"
#include "common/maps/log_entries.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/looper.h"

namespace {

constexpr uint32_t kDiagnosticHandler = 900;
constexpr uint32_t DIAG_CMD_LISTENERS = 1;  // OBJ_ID: a map number; reply {1: its subscriber count}
constexpr uint32_t DIAG_CMD_LOG = 2;        // {1: n}: the server logs n entries "entry <i>" at once

class Diagnostics : public zt::Handler {
public:
	explicit Diagnostics(MapCatalogue& catalogue) : catalogue_(catalogue) {}

	zt::message cmdUnknown(const zt::message& request, uint32_t command) override
	{
		zt::message reply;
		if (command == DIAG_CMD_LISTENERS) {
			AMsgMap* map = catalogue_.findMap(request.get<uint32_t>(zt::OBJ_ID, BADID));
			if (!map)
				return zt::errorMsg(zt::ERR_NOT_FOUND, "");
			reply.insert(1, uint32_t(map->listeners().size()));
			return reply;
		}
		if (command == DIAG_CMD_LOG) {
			uint32_t n = request.get<uint32_t>(1);
			for (uint32_t i = 0; i < n; i++)
				catalogue_.logEntries()->addEntry("entry " + std::to_string(i));
			return reply;
		}
		return Handler::cmdUnknown(request, command);
	}

private:
	MapCatalogue& catalogue_;
};

}  // namespace

int main()
{
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::Looper looper;
	std::string error;
	if (!looper.connect({SERVER_NUMBER}, &error)) {
		std::fprintf(stderr, "maps_bus_process: %s\n", error.c_str());
		return 1;
	}
	looper.addSignal(SIGTERM, [&](int) { looper.leave(); });
	looper.addSignal(SIGINT, [&](int) { looper.leave(); });

	Common common;
	MemoryRowStore rows;
	{
		MapCatalogue catalogue(&looper, nullptr, MapServices{.rows = &rows});
		catalogue.loadAll();
		Diagnostics diagnostics(catalogue);
		looper.addHandler(kDiagnosticHandler, &diagnostics);
		std::printf("maps_bus_process: serving %u with %u maps\n", SERVER_NUMBER, catalogue.root()->size());
		std::fflush(stdout);
		while (looper.step(true)) {
		}
		looper.removeHandler(kDiagnosticHandler);
		catalogue.teardown();
	}
	std::printf("maps_bus_process: %zu rows at the end\n", rows.size());
	return 0;
}
