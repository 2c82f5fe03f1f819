// A large drop of what wardex holds gives its pages back within seconds,
// against a running wardex over the real broker: probes of some 23 MB in all,
// each followed by a small one that stays, are removed by one action (its
// undo step packs them and is dropped, over the undo budget); wardex's
// resident size falls back to within a few
// MiB of where it started plus what is still in use, read from /proc as the
// drop's next checks come (the server's minute-long turn, which trims what a
// burst left, is still far off).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "common/maps/handlers.h"
#include "common/msgmap/amsgmap.h"
#include "server/settings/settings_commands.h"
#include "tests/server/integration/wardex_fixture.h"
#include "tests/support/log_files.h"

namespace wardex::test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kProbeMap = 13;
// Probes of 60,000-byte names, some 23 MB.
constexpr int kLargeProbes = 384;
const std::string kLongName(60000, 'd');
constexpr uint64_t kMiB = 1u << 20;
// Beyond the start and what is in use: the allocator's own keeping.
constexpr uint64_t kMargin = 8 * kMiB;

class HeapDrop : public RunningWardexFixture {
protected:
	// An undo budget below the removal's step: the step goes as it is filed.
	Process* startWardex() override
	{
		return startProgram(WARDEX_BIN, {"--syslog-address", "127.0.0.1", "--undo-bytes", std::to_string(8 * kMiB)},
			103);
	}
	// Adds a probe of that name without an undo step; its id, none when refused.
	std::optional<uint32_t> addProbe(const std::string& name)
	{
		zt::message add;
		add.insert(zt::OBJ_NAME, name);
		add.insert(UNDO_RECORD_KEY, false);
		std::optional<zt::message> reply = client->call({103, kProbeMap}, zt::CMD_ADDOBJ, add, 30s);
		if (!reply || zt::isError(*reply))
			return std::nullopt;
		return reply->get<uint32_t>(zt::OBJ_ID);
	}
	uint64_t heapInUse() { return counters().get<uint64_t>(SETTINGS_COUNT_HEAP_IN_USE); }
	uint64_t resident()
	{
		std::string statm = fileText("/proc/" + std::to_string(wardex->pid()) + "/statm");
		unsigned long long size = 0, pages = 0;
		if (std::sscanf(statm.c_str(), "%llu %llu", &size, &pages) != 2)
			return 0;
		return uint64_t(pages) * uint64_t(::sysconf(_SC_PAGESIZE));
	}

	std::unique_ptr<BusPeer> client;
};

TEST_F(HeapDrop, ResidentSizeFallsBackSecondsAfterALargeDrop)
{
	client = connectClient();
	ASSERT_TRUE(client);
	const uint64_t startResident = resident(), startInUse = heapInUse();
	ASSERT_GT(startResident, 0u);
	ASSERT_GT(startInUse, 0u);

	// Large probes, each followed by a small one that stays: the large ones
	// lie among the small ones in the heap, where no free() gives their
	// pages back.
	std::vector<uint32_t> large;
	for (int p = 0; p < kLargeProbes; p++) {
		std::optional<uint32_t> id = addProbe("large " + std::to_string(p) + " " + kLongName);
		ASSERT_TRUE(id) << p;
		large.push_back(*id);
		ASSERT_TRUE(addProbe("staying " + std::to_string(p) + " " + std::string(2000, 's'))) << p;
	}
	const uint64_t filledResident = resident();
	ASSERT_GT(filledResident, startResident + 16 * kMiB) << "the probes never took the pages";
	RecordProperty("resident_start", std::to_string(startResident));
	RecordProperty("resident_filled", std::to_string(filledResident));

	// Two drops in a row, each one action that removes half of the large
	// probes: its undo step, which holds them packed, is over the undo
	// budget and goes as well. After each the resident size falls back to
	// the start and what is still in use. (A trim for the growth before
	// them gives back the first drop at most, if it comes after it.)
	for (int half = 0; half < 2; half++) {
		SCOPED_TRACE(half ? "the second drop" : "the first drop");
		std::vector<zt::message> removes;
		for (size_t i = size_t(half); i < large.size(); i += 2) {
			zt::message remove;
			remove.insert_vector(zt::SYS_TO, std::vector<uint32_t>{103, kProbeMap});
			remove.insert(zt::SYS_COMMAND, zt::CMD_REMOVEOBJ);
			remove.insert(zt::OBJ_ID, large[i]);
			removes.push_back(remove);
		}
		zt::message action;
		action.insert_vector(zt::OBJ_ITEMS, std::move(removes));
		std::optional<zt::message> removed = client->call({103, 1}, HANDLERS_CMD_ACTION, action, 60s);
		ASSERT_TRUE(removed && !zt::isError(*removed)) << (removed ? zt::getErrorText(*removed) : "no reply");

		const uint64_t inUse = heapInUse();
		const uint64_t grownInUse = inUse > startInUse ? inUse - startInUse : 0;
		uint64_t now = 0;
		const bool fell = eventually(
			[&] {
				now = resident();
				return now <= startResident + grownInUse + kMargin;
			},
			20s, 200ms);
		RecordProperty("resident_after_drop_" + std::to_string(half + 1), std::to_string(now));
		RecordProperty("heap_in_use_after_drop_" + std::to_string(half + 1), std::to_string(inUse));
		EXPECT_TRUE(fell) << "resident " << now / kMiB << " MiB after the drop, " << startResident / kMiB
						  << " MiB at the start, " << grownInUse / kMiB << " MiB more in use";
	}
}

}  // namespace
}  // namespace wardex::test
