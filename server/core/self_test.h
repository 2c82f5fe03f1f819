// The self-test run of `wardex --test --db`: the chart clean-up statement
// prepared on "test.db" in the current directory while a worker thread waits
// for it, each timed.
#pragma once

// One run; the data directory is the current one ("files/" is made there).
void runChartCleanupSelfTest();
