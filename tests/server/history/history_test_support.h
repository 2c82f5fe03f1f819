// What the storage tests share: the rows a history message carries, read
// back from their packed bus form, a looper that records what it sends, and
// serving a runner until the database workers' completions are in.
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

namespace wardex::test {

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

// A looper without a broker that keeps what its handlers send.
class RecordingLooper : public zt::Looper {
public:
	std::vector<zt::message> sent;
	void send(const zt::message& m) override { sent.push_back(m); }
	// What went to path, in order.
	std::vector<zt::message> to(const zt::Path& path) const
	{
		std::vector<zt::message> out;
		for (const zt::message& m : sent)
			if (m.get<std::vector<uint32_t>>(zt::SYS_TO) == path)
				out.push_back(m);
		return out;
	}
};

// Serves runner (worker completions, timers) until done() holds; the bound
// (about ten seconds) only keeps a broken build from hanging.
inline bool serveUntil(zt::ThinRunner& runner, const std::function<bool()>& done)
{
	for (int i = 0; i < 20000; ++i) {
		if (done())
			return true;
		runner.step(false);
		usleep(500);
	}
	return done();
}

}  // namespace wardex::test
