// The server's SNMP sender over its request channel, and the gate that
// keeps the requests out at once within what the router's client takes.
#include "server/snmp/snmp_sender.h"

#include <list>
#include <utility>

#include "server/link/request_channel.h"

// What the sender's records share: the channel (none once the sender went),
// the requests out and those waiting to go.
class ChannelSnmpSender::Gate : public RefObject {
public:
	RequestChannel* channel = nullptr;
	size_t inFlight = 0;
	std::list<Outgoing*> waiting;

	void go(Outgoing& outgoing);
	// A request out ended (answered, timed out or let go): the next goes.
	void ended();
};

// One request: waiting, out, or over. The callback runs at most once, so
// that the channel's "late answer after a time-out" never reaches a caller
// twice.
class ChannelSnmpSender::Outgoing : public RefObject {
public:
	~Outgoing() override
	{
		if (queued)
			gate->waiting.erase(place);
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
		gate->ended();
	}

	ref<Gate> gate;
	zt::message request;
	Reply reply;
	uint32_t timeoutMs = 0;
	ref<PendingRequest> pending;
	bool out = false;
	bool queued = false;
	std::list<Outgoing*>::iterator place;
};

void ChannelSnmpSender::Gate::go(Outgoing& outgoing)
{
	outgoing.out = true;
	++inFlight;
	Outgoing* raw = &outgoing;
	outgoing.pending = channel->sendRequest(
		std::move(outgoing.request), [raw](const zt::message& answer) { raw->answered(answer); }, outgoing.timeoutMs);
}

void ChannelSnmpSender::Gate::ended()
{
	--inFlight;
	while (channel && !waiting.empty() && inFlight < kInFlight) {
		Outgoing& next = *waiting.front();
		waiting.pop_front();
		next.queued = false;
		go(next);
	}
}

ChannelSnmpSender::ChannelSnmpSender(RequestChannel& channel) : gate_(new Gate) { gate_->channel = &channel; }

ChannelSnmpSender::~ChannelSnmpSender()
{
	// Records still held send nothing more.
	gate_->channel = nullptr;
}

ref<RefObject> ChannelSnmpSender::send(zt::message request, Reply reply, uint32_t timeoutMs)
{
	ref<Outgoing> outgoing(new Outgoing);
	outgoing->gate = gate_;
	outgoing->request = std::move(request);
	outgoing->reply = std::move(reply);
	outgoing->timeoutMs = timeoutMs;
	if (gate_->inFlight < kInFlight) {
		gate_->go(*outgoing);
	} else {
		gate_->waiting.push_back(outgoing.get());
		outgoing->place = std::prev(gate_->waiting.end());
		outgoing->queued = true;
	}
	return outgoing;
}

size_t ChannelSnmpSender::inFlight() const { return gate_->inFlight; }

size_t ChannelSnmpSender::waiting() const { return gate_->waiting.size(); }
