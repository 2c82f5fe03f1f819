// Polling a link's interface counters.
#include "server/linktraffic/link_poll.h"

#include "base/object/registry.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/wire/router_tables_wire.h"
#include "server/link/request_channel.h"

namespace {

// Runs a timer-driven loop: poll picks the source by mastering type, sends one request and arms
// the next round without waiting for the answer. Each answer first passes pollReturned, which
// counts the interval, then the counter readings become octets and record turns them into rates
// for the host. The link is looked up again by id at each of these entries, because it may
// disappear between a request and its answer.
constexpr uint32_t kRouterFieldMask = 7;

uint32_t routerKey(const char* field)
{
	// A field the schema does not have gives key 0.
	const ObjectProperty* property = typeInterface(TypeIndex::TalmorInterface)->findProperty(field);
	return property ? property->key : 0;
}

}  // namespace

uint32_t LinkPoll::inOctetsKey()
{
	static const uint32_t key = routerKey("inOctets");
	return key;
}

uint32_t LinkPoll::outOctetsKey()
{
	static const uint32_t key = routerKey("outOctets");
	return key;
}

LinkPoll::LinkPoll(LinkPollHost& host, uint32_t linkId) : host_(host), linkId_(linkId)
{
	timer_.setCallback([this] { poll(); });
}

void LinkPoll::poll()
{
	// poll can also be called directly while the timer is armed; stopping it first keeps one round
	// pending at most, and leaves polling off when one of the returns below is taken.
	timer_.stop();
	Link* link = host_.link(linkId_);
	if (!link)
		return;
	if (link->masteringType == kSnmpMastered)
		pollSnmp(*link);
	else if (link->masteringType == kTalmorMastered)
		pollRouter(*link);
	else
		return;
	// The link may have gone while the request was answered at once.
	if ((link = host_.link(linkId_)))
		timer_.start(std::chrono::milliseconds(host_.pollIntervalMs(*link)));
}

void LinkPoll::pollSnmp(const Link& link)
{
	Device* device = host_.device(link.masterDevice);
	if (!device || device->addresses.empty())
		return;
	// The old waiter is released before the new request is made; a plain assignment would keep it
	// alive until the new call had returned.
	snmpWaiter_ = nullptr;
	snmpWaiter_ = host_.requestSnmpRow(*device, link.masterInterface,
		[this](const LinkPollHost::Rows& rows) { onSnmpTraffic(rows); });
}

void LinkPoll::pollRouter(const Link& link)
{
	RequestChannel* channel = host_.device(link.masterDevice) ? host_.routerChannel(link.masterDevice) : nullptr;
	// Without a channel the interface is forgotten, so labels and source names stop showing it,
	// while poll still arms the next try.
	if (!channel) {
		routerInterface_ = nullptr;
		return;
	}
	zt::message request;
	request.insert_vector(zt::SYS_TO, talmord::kInterfacesPath);
	request.insert(zt::SYS_COMMAND, zt::CMD_GETOBJ);
	request.insert(zt::OBJ_FIELD_MASK, kRouterFieldMask);
	request.insert(zt::OBJ_ID, link.masterInterface);
	// The next poll drops a request still unanswered, which cancels it.
	routerRequest_ = channel->sendRequest(
		request, [this](const zt::message& reply) { onRouterTraffic(reply); }, 0);
}

Link* LinkPoll::pollReturned()
{
	Link* link = host_.link(linkId_);
	// Time counts even when the answer turns out to be an error, so the next good sample is
	// averaged over the failed rounds too: with a 10 s interval, one failure and one success give
	// 20 s.
	if (link)
		counters_.addElapsed(host_.pollIntervalMs(*link) / 1000);
	return link;
}

void LinkPoll::onSnmpTraffic(const LinkPollHost::Rows& rows)
{
	Link* link = pollReturned();
	if (!link)
		return;
	// Only a single row of the expected type is accepted; otherwise row_ becomes null and
	// interfaceRead lets the host follow the loss.
	auto* row = rows.size() == 1 ? dynamic_cast<SnmpInterface*>(rows.front().get()) : nullptr;
	row_ = row;
	if (row)
		record(*link, counters_.read(row->outOctets, row->inOctets, CounterWidth::Bits32));
	host_.interfaceRead(*link);
}

void LinkPoll::onRouterTraffic(const zt::message& reply)
{
	Link* link = pollReturned();
	if (!link || zt::getError(reply))
		return;
	if (!routerInterface_)
		routerInterface_ = new TalmorInterface;
	routerInterface_->load(reply, kRouterFieldMask);
	// A reply without the transmit counter leaves both counter bases untouched, so the next full
	// reply is measured from the last full one.
	if (reply.has(outOctetsKey()))
		record(*link,
			counters_.read(reply.get<uint64_t>(outOctetsKey()), reply.get<uint64_t>(inOctetsKey(), 0),
				CounterWidth::Bits64));
	host_.interfaceRead(*link);
}

void LinkPoll::record(Link& link, const InterfaceCounters::Octets& octets)
{
	if (!host_.sourcesBound(link))
		return;
	// For example, 1250000 octets over 10 s give 1000000 bit/s; there are no rates while the
	// elapsed time is 0.
	if (std::optional<TrafficRates> rates = counters_.sample(octets))
		host_.recordTraffic(link, *rates);
}

void LinkPoll::reset()
{
	timer_.stop();
	snmpWaiter_ = nullptr;
	routerRequest_ = nullptr;
	row_ = nullptr;
	routerInterface_ = nullptr;
	counters_.forgetReadings();
}

std::optional<std::string> LinkPoll::interfaceName(uint32_t mastering) const
{
	// The mastering must match as well, since a row read under the previous mastering may still be
	// held.
	if (mastering == kSnmpMastered && row_)
		return row_->name;
	if (mastering == kTalmorMastered && routerInterface_)
		return routerInterface_->name;
	return std::nullopt;
}
