// Ping requests: checking, sending, matching answers by id and sequence,
// and the one reply each request gets.
#include "platform/talmord/ping_service.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"

namespace talmord {

namespace {

constexpr uint32_t kDefaultTimeoutMs = 1000;
constexpr uint32_t kDefaultSize = 56;
constexpr uint32_t kDefaultTtl = 64;
// What an echo holds beside its request: its flight and timer.
constexpr uint64_t kFlightOverheadBytes = 256;
// While a burst of requests is sent, answers are read every so many sends,
// so that a burst larger than the receive buffer loses none.
constexpr size_t kSendsPerRead = 16;

// The reply of a ping: the same keys for success and failure.
zt::message pingReply(uint32_t target, uint32_t size, uint32_t rttUs, uint32_t ttl, const std::string& failure)
{
	zt::message reply;
	reply.insert(kPingTarget, zt::Be32{target});
	reply.insert(kPingSize, size);
	// Whole milliseconds, rounded down: 1999 us gives 1 here, while kPingRttUs keeps the full
	// value.
	reply.insert(kPingRttMs, rttUs / 1000);
	reply.insert(kPingTtl, ttl);
	reply.insert(kPingRttUs, rttUs);
	reply.insert(kPingFailure, failure);
	return reply;
}

}  // namespace

PingService::PingService(zt::Looper& looper, zt::AllowList allowed)
	: looper_(looper),
	  allowed_(std::move(allowed)),
	  work_("echoes in flight", zt::AccountBounds::halves(kMaxInFlight, kMaxInFlightBytes))
{
	// Without a socket the service still stands: refusal() then hands socketError_ to pings that
	// pass the checks before it, and the counters can still be read.
	socket_ = PingSocket::open(&socketError_);
	if (!socket_) {
		zt::logError({}, "ping: " + socketError_);
		return;
	}
	looper_.addSocket(socket_->fd(), zt::ThinRunner::Read, [this](int, uint32_t events) { onSocket(events); });
	zt::logInfo({}, std::string("ping through a ") + (socket_->isRaw() ? "raw" : "datagram") + " ICMP socket");
}

PingService::~PingService()
{
	// Nobody waits for ever: echoes still out are answered as talmord stops.
	while (!flights_.empty()) {
		// finish takes the flight out of the map, which is what moves this loop on. The reply is
		// built from flight before that happens.
		const auto& [sequence, flight] = *flights_.begin();
		finish(sequence, pingReply(flight->target, flight->size, 0, 0, "talmord is stopping"));
	}
	if (socket_)
		looper_.removeSocket(socket_->fd());
}

// Changes nothing, so a refused request leaves no trace to undo. command() relies on these checks:
// the TTL range, for one, is what lets it narrow the value to a uint8_t.
std::optional<zt::message> PingService::refusal(const zt::message& request) const
{
	size_t bytes = request.flatSize();
	if (bytes > kMaxRequestBytes)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT,
			"ping request of " + std::to_string(bytes) + " bytes is above the " + std::to_string(kMaxRequestBytes) +
				"-byte limit");
	if (request.kind(kPingTarget) != zt::FieldKind::Be32)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no target address (key 1, be32)");
	zt::IPv4 target = zt::IPv4::fromBe32(request.get<zt::Be32>(kPingTarget));
	if (!allowed_.allows(target))
		return zt::failedMsg(allowed_.refusal(target.toString()));
	uint32_t size = request.get<uint32_t>(kPingSize, kDefaultSize);
	if (size > kMaxPingPayload)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT,
			"size " + std::to_string(size) + " is above " + std::to_string(kMaxPingPayload) + " bytes");
	uint32_t ttl = request.get<uint32_t>(kPingTtl, kDefaultTtl);
	if (ttl < 1 || ttl > 255)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "TTL " + std::to_string(ttl) + " is not 1-255");
	if (!socket_)
		return zt::failedMsg(socketError_);
	if (flights_.size() >= kMaxInFlight)
		return zt::failedMsg("too many echoes in flight (" + std::to_string(kMaxInFlight) + ")");
	return std::nullopt;
}

// Three outcomes: nullopt for a command that is not handled here, a message to be sent at once, or
// noReply when the echo is under way and finish() will send the reply later.
std::optional<zt::message> PingService::command(const zt::message& request, uint32_t command)
{
	if (command == kCmdPingCounters) {
		zt::message reply;
		reply.insert(kPingPacketsRead, packetsRead_);
		reply.insert(kPingPacketsNotOurs, packetsNotOurs_);
		return reply;
	}
	if (command != kCmdPing)
		return std::nullopt;
	if (std::optional<zt::message> refused = refusal(request))
		return refused;
	// Found before the work is admitted, so that running out of numbers leaves no admitted work to
	// give back.
	std::optional<uint16_t> sequence = freeSequence();
	if (!sequence)
		return zt::failedMsg("no free echo sequence number");
	uint64_t work = 0;
	std::string refused = work_.admit(request, request.flatSize() + kFlightOverheadBytes, &work);
	if (!refused.empty())
		return zt::failedMsg(refused);
	auto flight = std::make_unique<Flight>(&looper_);
	// Stays valid when the unique_ptr moves into flights_ below, since the Flight itself does not
	// move.
	Flight& f = *flight;
	// The request is gone by the time the answer comes, so its way back is kept in the flight.
	f.route = zt::ReplyRoute::of(request);
	f.work = work;
	f.target = request.get<zt::Be32>(kPingTarget).value;
	f.size = request.get<uint32_t>(kPingSize, kDefaultSize);
	f.ttl = uint8_t(request.get<uint32_t>(kPingTtl, kDefaultTtl));
	uint32_t timeoutMs = request.get<uint32_t>(kPingTimeout, kDefaultTimeoutMs);
	// Zero counts as not given, so it takes the default instead of timing out at once.
	if (timeoutMs == 0)
		timeoutMs = kDefaultTimeoutMs;
	// A monitoring round waits no longer, and an echo holds its share meanwhile.
	timeoutMs = std::min(timeoutMs, kMaxTimeoutMs);
	uint16_t seq = *sequence;
	// If work_ ends the work, the flight is dropped without a ping reply. end() copes with a
	// flight that has already gone.
	work_.onEnd(work, [this, seq] { end(seq); });
	// The timer belongs to the flight, so the flight is still in the map when this runs. finish
	// destroys both, so it has to be the last step. An ICMP error noted earlier is reported in
	// place of the plain time-out.
	f.timer.setCallback([this, seq] {
		Flight& timedOut = *flights_.at(seq);
		std::string why = timedOut.icmpError.empty() ? "timeout" : timedOut.icmpError;
		finish(seq, pingReply(timedOut.target, timedOut.size, 0, 0, why));
	});
	// In the map before transmit, which may call finish, and that looks the flight up by its
	// number. The timer starts first as well, so time spent in the queue counts towards the
	// time-out.
	flights_.emplace(seq, std::move(flight));
	f.timer.start(std::chrono::milliseconds(timeoutMs));
	// Echoes already waiting go first. transmit may end the flight and destroy f, so f is not
	// touched after it.
	if (queue_.empty())
		transmit(seq, f);
	else {
		f.queued = true;
		queue_.push_back(seq);
	}
	return zt::Handler::noReply();
}

// The counter wraps from 65535 to 0 and passes over numbers still in flight, so two open echoes
// never share one. The number is not reserved: the caller has to put its flight into flights_.
// tries is a size_t because a uint16_t could never get past 0xffff.
std::optional<uint16_t> PingService::freeSequence()
{
	for (size_t tries = 0; tries <= 0xffff; tries++) {
		uint16_t seq = nextSequence_++;
		if (!flights_.count(seq))
			return seq;
	}
	return std::nullopt;
}

void PingService::transmit(uint16_t sequence, Flight& flight)
{
	// Set anew for each attempt, so the round-trip time leaves out any wait before the send.
	flight.sent = Clock::now();
	int error = socket_->send(flight.target, sequence, flight.size, flight.ttl);
	if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
		if (!flight.queued) {
			flight.queued = true;
			queue_.push_front(sequence);
		}
		watchWrites(true);
		return;
	}
	flight.queued = false;
	if (error != 0) {
		// Nothing left the host: no answer can come, so say so now.
		finish(sequence, pingReply(flight.target, flight.size, 0, 0, std::strerror(error)));
		return;
	}
	// Reading may finish any flight, this one included, so flight must not be used after it.
	if (++sentSinceRead_ >= kSendsPerRead)
		readAnswers();
}

void PingService::sendQueued()
{
	while (!queue_.empty()) {
		uint16_t seq = queue_.front();
		queue_.pop_front();
		auto it = flights_.find(seq);
		if (it == flights_.end() || !it->second->queued)
			continue;
		transmit(seq, *it->second);
		if (it = flights_.find(seq); it != flights_.end() && it->second->queued)
			return;  // the socket is full again; it is back at the front
	}
	// A socket with room is writable nearly all the time, so watching for that with nothing to
	// send would wake the looper again and again.
	watchWrites(false);
}

void PingService::watchWrites(bool on)
{
	if (on == watchingWrites_)
		return;
	watchingWrites_ = on;
	looper_.changeSocket(socket_->fd(), on ? zt::ThinRunner::Read | zt::ThinRunner::Write : zt::ThinRunner::Read);
}

void PingService::onSocket(uint32_t events)
{
	// An error event leads here too, because readAnswers also empties the socket's queue of ICMP
	// errors. Answers are read before more echoes go out.
	if (events & (zt::ThinRunner::Read | zt::ThinRunner::Error))
		readAnswers();
	if (events & zt::ThinRunner::Write)
		sendQueued();
}

void PingService::readAnswers()
{
	sentSinceRead_ = 0;
	std::optional<IcmpAnswer> answer;
	// Both loops run until the socket has nothing left. answer may be empty for a packet that
	// could not be read as one, and take() counts it all the same.
	while (socket_->receive(&answer))
		take(answer);
	while (socket_->receiveError(&answer))
		take(answer);
}

void PingService::take(const std::optional<IcmpAnswer>& answer)
{
	packetsRead_++;
	// The id sorts out echoes of other programs, which a raw socket also sees; the sequence number
	// then finds the flight.
	auto it = answer && answer->id == socket_->id() ? flights_.find(answer->sequence) : flights_.end();
	// A flight still queued has not been sent, so the packet must belong to an earlier use of its
	// number. Comparing the target does the same for a late answer from another host.
	if (it == flights_.end() || it->second->queued || it->second->target != answer->peer) {
		packetsNotOurs_++;
		return;
	}
	Flight& f = *it->second;
	if (answer->kind == IcmpAnswer::Kind::Error) {
		// The time-out decides: an echo reply may still come.
		f.icmpError = answer->error;
		return;
	}
	auto rtt = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - f.sent).count();
	// Held to what the reply's 32-bit field can carry, about 71 minutes in microseconds.
	uint32_t rttUs = uint32_t(std::clamp<int64_t>(rtt, 0, UINT32_MAX));
	// The size reported is what came back, not what was asked for. An unknown TTL of -1 becomes 0,
	// since the field is unsigned.
	finish(answer->sequence,
		pingReply(f.target, uint32_t(answer->payloadBytes), rttUs, uint32_t(std::max(answer->ttl, 0)), ""));
}

// Takes the flight out without answering anyone and hands it to the caller; nullptr when the
// number has no flight.
std::unique_ptr<PingService::Flight> PingService::end(uint16_t sequence)
{
	auto it = flights_.find(sequence);
	if (it == flights_.end())
		return nullptr;
	std::unique_ptr<Flight> flight = std::move(it->second);
	flights_.erase(it);
	if (flight->queued)
		queue_.erase(std::find(queue_.begin(), queue_.end(), sequence));
	return flight;
}

// Timer, answer, failed send and shutdown all end here. The flight leaves the map first, so a
// second call for it finds nothing and the request gets no second reply.
void PingService::finish(uint16_t sequence, const zt::message& reply)
{
	std::unique_ptr<Flight> flight = end(sequence);
	if (!flight)
		return;
	work_.done(flight->work);
	// A request that wanted no reply is still pinged and its work given back; only the sending is
	// left out.
	if (flight->route.wanted) {
		zt::message answer = reply;
		std::move(flight->route).address(answer, looper_.path());
		looper_.send(answer);
	}
}

}  // namespace talmord
