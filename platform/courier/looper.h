// zt::Looper: a process's connection to the bus. It is the event runner of its
// thread and the root handler of the process: messages from the broker are
// routed by their next path element to the registered handlers, and what is
// addressed to the process itself (keep-alive, shutdown, disconnect notices)
// lands in its own handleCmd. Replies are matched to their requests by a reply
// table (taken only from the connection the request went to and only when
// addressed to the handler that asked); a handler that numbers its requests
// itself gets the replies left over. Notifications are taken only from the connections the
// receiving handler subscribed to.
#pragma once

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/courier/flat_view.h"
#include "platform/courier/frame.h"
#include "platform/courier/handler.h"
#include "platform/courier/reply_table.h"
#include "platform/courier/runner.h"

namespace zt {

class Looper : public Handler, public ThinRunner {
public:
	Looper();
	~Looper() override;

	// Connects to the broker and serves the given numbers (none for a plain
	// client). wantBits asks for at most these permission bits. On failure
	// returns false with the reason in *error.
	bool connect(const Path& serves, std::string* error, std::optional<uint32_t> wantBits = {},
		const std::string& socketPath = "");
	// Connects again as the last connect() did (numbers, bits, socket), after
	// the connection ended; false with the reason in *error.
	bool reconnect(std::string* error);
	bool isConnected() const { return socket_ != nullptr; }
	// Why the last broker connection ended ("courierd closed the connection").
	const std::string& lostReason() const { return lostReason_; }
	uint32_t connNumber() const { return connNumber_; }
	// The number the broker reaches this process by, as a path: the one
	// number it serves; empty for a plain client, and for a process serving
	// several (the broker consumes the number without saying which it was).
	const Path& reachedBy() const { return reachedBy_; }
	uint32_t permissionBits() const { return permissionBits_; }
	const std::string& userName() const { return userName_; }
	// What happens when the broker connection ends; the default logs it and
	// exits with status 1, as a program without its bus cannot go on
	// (BusReturn connects again instead). Either way, on the next turn the
	// requests still awaiting replies end with an error, and the handlers
	// hear that every client peer left: their connections went with the
	// broker's, and a new broker hands their numbers out again.
	std::function<void()> onBrokerLost;

	void addHandler(uint32_t number, Handler* handler);
	// Registers a handler under a fresh number of its own (for watchers that
	// need replies and notifications but no fixed address).
	uint32_t addAnonymousHandler(Handler* handler);
	void removeHandler(uint32_t number);
	Handler* findHandler(uint32_t number) const;

	// Bytes the queue toward the broker may hold before the loopers of this
	// process that serve numbers stop taking frames from it: past them a
	// looper reads nothing more and leaves what it read unhandled (requests
	// whose replies could not go) until half of it went, so what waits to be
	// sent stays within about the bound and one reply. Nothing taken is
	// lost, and the broker holds the rest back at its senders.
	static constexpr uint64_t kDefaultQueueBytes = 8u << 20;
	static void setProcessQueueBytes(uint64_t bytes);

	// leave after ms of running (0 cancels a pending leave).
	void setupLeave(uint32_t ms);
	struct tm getLocaltime() const;
	// Seconds east of UTC of the local time zone now.
	int getTimezone() const;

	// Sends a message to the broker as it is (SYS_TO absolute). Virtual so
	// that tests can watch what a looper sends without a broker. A message
	// above the frame limit never leaves (the broker would end the connection
	// on it): a reply is replaced by an error reply, anything else is dropped
	// with a log line, and a request's caller gets an error reply.
	virtual void send(const message& msg);
	// The same for a message already flattened (checked by the caller's own
	// writing): its bytes are queued as they are.
	virtual void sendFlat(std::string_view flat);
	// Routes a message that arrived from the broker (or is injected by a test).
	void dispatch(message msg);
	// Routes a frame as it arrived from the broker (or is injected by a
	// test): answered where it lies when the looper answers frames and
	// nothing read before it still waits, else parsed and dispatched. An
	// unreadable frame is dropped with a log line.
	void dispatchFrame(std::string_view frame);

	// Sends request and waits for its reply without serving anything else.
	message exchange(message request, uint32_t timeoutMs);
	// The same, the reply left in its flattened form in reply (the room it
	// has is reused), checked as parse checks it and indexed by view: a
	// caller that only prints or passes the reply on builds nothing. A reply
	// made here (a time-out, a lost broker) comes flattened too.
	void exchangeFlat(message request, uint32_t timeoutMs, std::string& reply, FlatView& view);

	message handleCmd(const message& request) override;
	message cmdShutdown(const message& request) override;

protected:
	// The broker dropped count notifications to this connection, which left
	// too much unread (see courierd's --max-waiting); told once it reads
	// again, before any later notification. The default logs a warning:
	// what the notifications would have said is lost, so a copy kept from
	// them is to be fetched anew.
	virtual void notificationsLost(uint32_t count);

	// Whether a request (a message that is not a reply) for the handler under
	// number, registered or not, is delivered. A looper that refuses answers
	// the request itself; the default delivers everything.
	virtual bool admitRequest(const message& /*request*/, uint32_t /*number*/) { return true; }

	// Asks for the requests to the looper itself as frames read in place
	// (answerFrame), before any message is built of them.
	void answerFramesInPlace() { answersFrames_ = true; }
	// A request to the looper itself (no path left, neither a reply nor a
	// notification), checked as parse checks it and read where it lies:
	// true when taken (answered now or later), false to have it parsed and
	// handled as any other message. The frame lies in the buffer the looper
	// reads into: the answer must not wait on the bus (exchange), and
	// whatever the looper keeps of the request it copies.
	virtual bool answerFrame(const FlatView& /*request*/) { return false; }

private:
	friend class Handler;
	// A subscription a handler of this process sent: notifications to local
	// are taken from the connection of remote.
	struct Subscription {
		Path local;
		Path remote;
	};
	// The request a synchronous exchange waits on, by which its reply is told.
	struct Awaited {
		uint32_t id;
		uint32_t peer;
		Path asker;
	};
	// Takes a frame as the awaited reply (true) or leaves it in the backlog (false).
	using ReplyTaker = std::function<bool(std::string_view frame, const Awaited& awaited)>;
	// Sends request and reads until take takes a reply: nothing then, or the
	// reply made here when none came.
	std::optional<message> awaitReply(message request, uint32_t timeoutMs, const ReplyTaker& take);
	uint32_t sendRequest(Handler* from, message msg, Handler::ReplyCallback callback, uint32_t timeoutMs);
	void sendNumbered(Handler* from, message msg);
	// Whether a reply with an unmatched id goes to the handler it is addressed to.
	bool takesUnmatchedReply(const Path& to) const;
	void forgetHandler(Handler* handler);
	// Queues msg's frame; false when it did not go (too large, or no broker).
	bool transmit(const message& msg);
	// Counts what was just queued and writes it when it is time; false when the broker is lost.
	bool queued(size_t bytes);
	// Writes what this turn queued; what the socket does not take waits for write events.
	void flushTurn();
	void refuseOversized(const message& msg, size_t bytes);
	void noteSubscription(const message& request);
	bool subscribedTo(const message& notification) const;
	void onSocket(uint32_t events);
	void drainBacklog();
	// Drains the backlog on the loop's next turn (once, however often asked).
	void postBacklogDrain();
	void brokerLost(const std::string& why);
	// Counts the client connection a request came from as a peer that will
	// have departed should the broker connection end.
	void notePeer(uint32_t number);
	void updateInterest();
	// Whether frames from the broker wait for the queue toward it to drain
	// (see setProcessQueueBytes); keeps inputHeld_ in step.
	bool holdsInput();
	void disconnected(const Path& departed);

	std::unique_ptr<FrameSocket> socket_;
	// What the last connect() used, for reconnect().
	Path serves_;
	std::optional<uint32_t> wantBits_;
	std::string socketPath_;
	std::string lostReason_;
	// Client connections (numbers from BUS_FIRST_CLIENT_NUMBER) whose
	// requests reached this process and that have not departed.
	std::unordered_set<uint32_t> clientPeers_;
	std::vector<uint32_t> sourceWords_;  // room for a frame's SYS_SOURCE, reused
	uint64_t queuedSinceWrite_ = 0;      // bytes this turn queued after its last write
	uint32_t connNumber_ = 0;
	Path reachedBy_;
	uint32_t permissionBits_ = 0;
	std::string userName_;
	std::unordered_map<uint32_t, Handler*> handlers_;
	uint32_t nextAnonymous_ = 0x80000000;
	// The requests of this process's handlers; a time-out ends its request.
	ReplyTable replies_{{0xffffffff, true, "time-out"}, this};
	std::vector<Subscription> subscriptions_;
	// Takes a frame read from the broker into the backlog (an unreadable one
	// is dropped with a log line); false when it was dropped.
	bool backlogFrame(std::string_view frame);
	// Hands a frame to answerFrame when it may be answered in place; true when taken.
	bool answeredInPlace(std::string_view frame);

	bool answersFrames_ = false;
	// While frames are read from the socket: sends only queue (a failed
	// write must not drop the socket under the read), exchanges are refused.
	bool readingFrames_ = false;
	FlatView frameView_;  // the frame answered in place; its index's room is reused

	std::deque<message> backlog_;  // read but not yet dispatched
	bool draining_ = false;
	bool backlogPosted_ = false;
	bool inputHeld_ = false;
	Timer leaveTimer_;
};

// The process's looper (the first one constructed).
Looper* getLooper();

// Sends msg through handler and waits at most timeoutMs for its reply; callable
// from any thread (from another thread the send runs on the looper's thread).
message threadExchangeMessage(Handler* handler, const message& msg, bool wantReply, int timeoutMs);

}  // namespace zt
