// The server's SNMP sender over its request channel, and the gate that
// keeps the requests out at once within what the router's client takes.
#include "server/snmp/snmp_sender.h"

#include <list>
#include <utility>

#include "server/link/request_channel.h"

ref<RefObject> SnmpSender::send(zt::message request, Reply reply, uint32_t timeoutMs, Went went)
{
	if (went)
		went();
	return send(std::move(request), std::move(reply), timeoutMs);
}

namespace {
// Who is in a lane: requests on a clock of their own, or the expression
// language's reads.
enum Lane { kScheduled, kExpressionReads, kLanes };
}  // namespace

// What the sender's records share: the channel (none once the sender went),
// the requests out and those waiting to go, per lane.
class ChannelSnmpSender::Gate : public RefObject {
public:
	RequestChannel* channel = nullptr;
	size_t inFlight = 0;
	size_t expressionReadsInFlight = 0;
	std::list<Outgoing*> waiting[kLanes];

	ref<RefObject> send(Lane lane, zt::message request, Reply reply, uint32_t timeoutMs, Went went);
	void go(Outgoing& outgoing);
	// A request out ended (answered, timed out or let go): the next go.
	void ended(Lane lane);

private:
	bool roomFor(Lane lane) const
	{
		return inFlight < kInFlight && (lane == kScheduled || expressionReadsInFlight < kExpressionReadsInFlight);
	}
	void sendWaiting();
};

// One request: waiting, out, or over. The callback runs at most once, so
// that the channel's "late answer after a time-out" never reaches a caller
// twice.
class ChannelSnmpSender::Outgoing : public RefObject {
public:
	~Outgoing() override
	{
		if (queued)
			gate->waiting[lane].erase(place);
		else if (out)
			end();
	}

	void answered(const zt::message& answer)
	{
		Reply callback = std::move(reply);
		reply = nullptr;
		// The slot is free before the caller, who may send again, hears.
		ref<Outgoing> keep(this);
		end();
		if (callback)
			callback(answer);
	}
	void end()
	{
		if (!out)
			return;
		out = false;
		pending = nullptr;
		gate->ended(lane);
	}

	ref<Gate> gate;
	Lane lane = kScheduled;
	zt::message request;
	Reply reply;
	Went went;
	uint32_t timeoutMs = 0;
	ref<PendingRequest> pending;
	bool out = false;
	bool queued = false;
	std::list<Outgoing*>::iterator place;
};

class ChannelSnmpSender::ExpressionReadsLane : public SnmpSender {
public:
	explicit ExpressionReadsLane(Gate& gate) : gate_(gate) {}
	using SnmpSender::send;
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs) override
	{
		return gate_.send(kExpressionReads, std::move(request), std::move(reply), timeoutMs, nullptr);
	}
	ref<RefObject> send(zt::message request, Reply reply, uint32_t timeoutMs, Went went) override
	{
		return gate_.send(kExpressionReads, std::move(request), std::move(reply), timeoutMs, std::move(went));
	}

private:
	Gate& gate_;
};

ref<RefObject> ChannelSnmpSender::Gate::send(Lane lane, zt::message request, Reply reply, uint32_t timeoutMs, Went went)
{
	ref<Outgoing> outgoing(new Outgoing);
	outgoing->gate = this;
	outgoing->lane = lane;
	outgoing->request = std::move(request);
	outgoing->reply = std::move(reply);
	outgoing->went = std::move(went);
	outgoing->timeoutMs = timeoutMs;
	// Those already waiting in the lane came first; a scheduled request never
	// finds the slots full while expression reads wait with room for them.
	if (channel && waiting[lane].empty() && roomFor(lane)) {
		go(*outgoing);
	} else {
		waiting[lane].push_back(outgoing.get());
		outgoing->place = std::prev(waiting[lane].end());
		outgoing->queued = true;
	}
	return outgoing;
}

void ChannelSnmpSender::Gate::go(Outgoing& outgoing)
{
	outgoing.out = true;
	++inFlight;
	if (outgoing.lane == kExpressionReads)
		++expressionReadsInFlight;
	Outgoing* raw = &outgoing;
	// The caller hears it went before any answer can come.
	if (Went went = std::move(outgoing.went))
		went();
	outgoing.pending = channel->sendRequest(
		std::move(outgoing.request), [raw](const zt::message& answer) { raw->answered(answer); }, outgoing.timeoutMs);
}

void ChannelSnmpSender::Gate::ended(Lane lane)
{
	--inFlight;
	if (lane == kExpressionReads)
		--expressionReadsInFlight;
	sendWaiting();
}

void ChannelSnmpSender::Gate::sendWaiting()
{
	for (Lane lane : {kScheduled, kExpressionReads})
		while (channel && !waiting[lane].empty() && roomFor(lane)) {
			Outgoing& next = *waiting[lane].front();
			waiting[lane].pop_front();
			next.queued = false;
			go(next);
		}
}

ChannelSnmpSender::ChannelSnmpSender(RequestChannel& channel)
	: gate_(new Gate), expressionReads_(std::make_unique<ExpressionReadsLane>(*gate_))
{
	gate_->channel = &channel;
}

ChannelSnmpSender::~ChannelSnmpSender()
{
	// Records still held send nothing more.
	gate_->channel = nullptr;
}

ref<RefObject> ChannelSnmpSender::send(zt::message request, Reply reply, uint32_t timeoutMs)
{
	return gate_->send(kScheduled, std::move(request), std::move(reply), timeoutMs, nullptr);
}

ref<RefObject> ChannelSnmpSender::send(zt::message request, Reply reply, uint32_t timeoutMs, Went went)
{
	return gate_->send(kScheduled, std::move(request), std::move(reply), timeoutMs, std::move(went));
}

SnmpSender& ChannelSnmpSender::expressionReads() { return *expressionReads_; }

size_t ChannelSnmpSender::inFlight() const { return gate_->inFlight; }

size_t ChannelSnmpSender::waiting() const
{
	return gate_->waiting[kScheduled].size() + gate_->waiting[kExpressionReads].size();
}

size_t ChannelSnmpSender::expressionReadsInFlight() const { return gate_->expressionReadsInFlight; }

size_t ChannelSnmpSender::expressionReadsWaiting() const { return gate_->waiting[kExpressionReads].size(); }
