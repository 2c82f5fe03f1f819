// The ping service [22]: ICMP echo for the server's probes, the "ping"
// function and discovery. Many echoes are in flight at once on one socket;
// each request is answered once, by its echo reply or after its time-out
// (at most a minute). The echoes in flight are charged per requester, per
// user and in all; a requester's echoes end when it leaves the bus.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/courier/looper.h"
#include "platform/courier/reply_route.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/ping_socket.h"
#include "platform/talmord/requester_work.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

class PingService {
public:
	// Serves on looper's runner; targets outside allowed are refused.
	PingService(zt::Looper& looper, zt::AllowList allowed);
	~PingService();
	PingService(const PingService&) = delete;
	PingService& operator=(const PingService&) = delete;

	// The looper's command hook: kCmdPing starts an echo (its reply comes
	// later), kCmdPingCounters answers at once; nullopt for every other command.
	std::optional<zt::message> command(const zt::message& request, uint32_t command);

	// A peer left the bus: its echoes end unanswered.
	void requesterLeft(const zt::Path& departed) { work_.departed(departed); }

	size_t inFlight() const { return flights_.size(); }

	// Echoes in flight at most (sequences stay unique among them; the rest of
	// the 16-bit space keeps a late answer from meeting a newer echo of the
	// same number), and the bytes they hold; one user, or one requester,
	// half of either.
	static constexpr uint32_t kMaxInFlight = 32768;
	static constexpr uint64_t kMaxInFlightBytes = 16u << 20;
	// The most one request may be, and the longest time-out it may ask.
	static constexpr size_t kMaxRequestBytes = 4096;
	static constexpr uint32_t kMaxTimeoutMs = 60000;

private:
	using Clock = std::chrono::steady_clock;
	struct Flight {
		explicit Flight(zt::ThinRunner* runner) : timer({}, runner) {}
		zt::ReplyRoute route;  // where its reply goes
		uint64_t work = 0;     // its charge in work_
		uint32_t target;       // network order
		uint32_t size;
		uint8_t ttl;
		Clock::time_point sent;
		bool queued = false;    // waits for the socket to take it
		std::string icmpError;  // the last ICMP error about it, reported at its time-out
		zt::Timer timer;        // on the service's own runner, not the process's first
	};

	// Checks the request; an error reply, or nullopt when it may go.
	std::optional<zt::message> refusal(const zt::message& request) const;
	std::optional<uint16_t> freeSequence();
	void transmit(uint16_t sequence, Flight& flight);
	void sendQueued();
	void onSocket(uint32_t events);
	void readAnswers();
	// One packet read: the answer it carries (none: not an answer at all).
	void take(const std::optional<IcmpAnswer>& answer);
	void finish(uint16_t sequence, const zt::message& reply);
	// Ends the echo without a reply; the flight, or nullptr when it had ended.
	std::unique_ptr<Flight> end(uint16_t sequence);
	void watchWrites(bool on);

	zt::Looper& looper_;
	zt::AllowList allowed_;
	std::unique_ptr<PingSocket> socket_;
	std::string socketError_;                                        // why there is no socket
	std::unordered_map<uint16_t, std::unique_ptr<Flight>> flights_;  // by echo sequence
	std::deque<uint16_t> queue_;                                     // sequences waiting to be sent, oldest first
	uint16_t nextSequence_ = 0;
	bool watchingWrites_ = false;
	size_t sentSinceRead_ = 0;
	// Every packet read costs a wake-up: these tell whether the socket hands
	// over only what answers our own echoes.
	uint64_t packetsRead_ = 0;
	uint64_t packetsNotOurs_ = 0;
	RequesterWork work_;
};

}  // namespace talmord
