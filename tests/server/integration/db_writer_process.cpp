// A database writer to be killed: opens DATADIR/wardex.db as the server does
// and, every PERIOD_MS, writes ROWS object rows of one period (ids
// period * 1000 + i) and the row 1 holding the period's number, then commits
// the period on the "config" worker. Each completed commit is reported on
// standard output as "committed <period>" before anything else happens.
//   db_writer_process DATADIR FIRST_PERIOD ROWS PERIOD_MS
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <sys/stat.h>

#include "platform/courier/runner.h"
#include "server/db/database.h"

int main(int argc, char** argv)
{
	if (argc != 5) {
		std::fprintf(stderr, "usage: db_writer_process DATADIR FIRST_PERIOD ROWS PERIOD_MS\n");
		return 2;
	}
	uint32_t period = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
	const uint32_t rows = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
	const uint32_t periodMs = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10));

	mkdir(argv[1], 0700);
	zt::ThinRunner runner;
	ServerDatabase database(&runner);
	if (!database.open(argv[1])) {
		std::fprintf(stderr, "db_writer_process: cannot open the database in %s\n", argv[1]);
		return 1;
	}
	std::deque<uint32_t> inFlight;  // periods queued for commit, oldest first
	database.addCommitCallback([&] {
		std::printf("committed %u\n", inFlight.front());
		std::fflush(stdout);
		inFlight.pop_front();
	});
	std::printf("ready\n");
	std::fflush(stdout);

	const std::string filler(500, 'x');
	zt::Timer tick(nullptr, &runner);
	tick.setCallback([&] {
		for (uint32_t i = 0; i < rows; ++i)
			database.writeRow(period * 1000 + i,
				"period " + std::to_string(period) + " row " + std::to_string(i) + filler);
		database.writeRow(1, std::to_string(period));
		database.commitTick();
		inFlight.push_back(period++);
		tick.start(std::chrono::milliseconds(periodMs));
	});
	tick.start(std::chrono::milliseconds(0));
	while (runner.step(true)) {
	}
	return 0;
}
