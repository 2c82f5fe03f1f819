// What the storage tests share: the rows a history message carries, read
// back from their packed bus form; with them the recording looper and
// serveUntil (tests/support), which the storage tests use throughout.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/courier/looper.h"
#include "platform/courier/message.h"
#include "platform/courier/runner.h"
#include "server/history/history_table.h"
#include "server/outage/outages.h"
#include "tests/support/recording_looper.h"
#include "tests/support/waiting.h"

namespace wardex::test {

// The time the storage tests write their rows around.
inline constexpr uint32_t T = 1700000000;

struct OutageFields {
	uint32_t service, device, map, time, status, duration;
	bool operator==(const OutageFields&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const OutageFields& o)
{
	return os << "{s" << o.service << " d" << o.device << " m" << o.map << " t" << o.time << " st" << o.status << " du"
			  << o.duration << "}";
}

// The packed outages of a message's HISTORY_DATA.
inline std::vector<OutageFields> outagesIn(const zt::message& m)
{
	std::string data = m.get<zt::Raw>(HISTORY_DATA).bytes;
	std::vector<OutageFields> out;
	for (size_t at = 0; at + kPackedOutageSize <= data.size(); at += kPackedOutageSize) {
		OutageRow r;
		unpackOutage(reinterpret_cast<const uint8_t*>(data.data()) + at, kPackedOutageSize, r);
		out.push_back({r.serviceID, r.deviceID, r.mapID, r.time, r.status, r.duration});
	}
	return out;
}

// The (key, value) chart values of a message's HISTORY_DATA.
inline std::vector<std::pair<uint64_t, double>> chartValuesIn(const zt::message& m)
{
	std::string data = m.get<zt::Raw>(HISTORY_DATA).bytes;
	std::vector<std::pair<uint64_t, double>> out;
	for (size_t at = 0; at + 16 <= data.size(); at += 16) {
		ChartValueRow r;
		unpackChartValue(reinterpret_cast<const uint8_t*>(data.data()) + at, 16, r);
		out.emplace_back(r.key, r.value);
	}
	return out;
}

}  // namespace wardex::test
