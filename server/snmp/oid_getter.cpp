// Single SNMP gets and column walks.
#include "server/snmp/oid_getter.h"

#include <algorithm>

#include "base/convert/oid.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_sender.h"

namespace {

// One caller of a shared get: leaves the get's list when released.
class GetWaiter : public RefObject {
public:
	GetWaiter(SnmpOidGetter::GetDone done, std::function<void()> went) : done(std::move(done)), went(std::move(went)) {}
	SnmpOidGetter::GetDone done;
	std::function<void()> went;
	std::function<void(GetWaiter*)> onRelease;
	// Runs when the caller lets go of the handle that join() returned. onRelease holds a ref to
	// the SharedGet, so the get is still there while it takes this waiter off its list.
	~GetWaiter() override
	{
		if (onRelease)
			onRelease(this);
	}
};

}  // namespace

// A get on its way and everyone waiting for it. Lives while a waiter does.
class SnmpOidGetter::SharedGet : public RefObject {
public:
	SharedGet(SnmpOidGetter& owner, GetKey key) : owner_(&owner), key_(std::move(key)) {}
	~SharedGet() override { leave(); }

	void send(zt::message request, uint32_t timeoutMs)
	{
		// The callbacks take a bare this, so the request does not count as a holder of the get:
		// only the waiters keep it alive.
		pending_ = owner_->sender_.send(
			std::move(request), [this](const zt::message& reply) { onReply(reply); }, timeoutMs, [this] { went(); });
	}
	ref<RefObject> join(GetDone done, std::function<void()> went)
	{
		// A caller that joins after the request went out is told at once, before it has its
		// handle.
		if (went && sent_) {
			went();
			went = nullptr;
		}
		ref<GetWaiter> waiter(new GetWaiter(std::move(done), std::move(went)));
		// The waiter holds the get, while the get lists its waiters by plain pointer. A ref in
		// both directions would be a cycle that never ends.
		waiter->onRelease = [self = ref<SharedGet>(this)](GetWaiter* w) { self->drop(w); };
		waiters_.push_back(waiter.get());
		return waiter;
	}
	void ownerGone() { owner_ = nullptr; }

private:
	void drop(GetWaiter* waiter)
	{
		waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
		// With the last waiter gone the key is freed first, so a later get for it sends a request
		// of its own instead of joining this one.
		if (waiters_.empty()) {
			leave();
			pending_ = nullptr;
		}
	}
	void went()
	{
		sent_ = true;
		// Refs to a copy of the list: a callback may release handles or join new waiters, which
		// changes waiters_ during the loop.
		std::vector<ref<GetWaiter>> told(waiters_.begin(), waiters_.end());
		for (ref<GetWaiter>& waiter : told)
			if (std::function<void()> tell = std::move(waiter->went)) {
				// A moved-from std::function may still hold something, so it is emptied by hand; a
				// second went() then tells nobody twice.
				waiter->went = nullptr;
				tell();
			}
	}
	void leave()
	{
		if (owner_) {
			auto it = owner_->inFlight_.find(key_);
			// After a reply the same key may already belong to a newer get, and this one's
			// destructor comes here again: only its own entry may go.
			if (it != owner_->inFlight_.end() && it->second == this)
				owner_->inFlight_.erase(it);
		}
	}
	void onReply(const zt::message& reply)
	{
		// A done callback may release the last handle, and with it this get, before the loop is
		// over.
		ref<SharedGet> alive(this);
		pending_ = nullptr;
		leave();  // a get asked from here on goes to the agent again
		std::vector<ref<GetWaiter>> called(waiters_.begin(), waiters_.end());
		bool failed = zt::isError(reply);
		std::vector<zt::message> varbinds = failed ? std::vector<zt::message>{}
												   : reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
		for (ref<GetWaiter>& waiter : called) {
			GetDone done = std::move(waiter->done);
			waiter->done = nullptr;
			if (done)
				done(varbinds, failed ? reply : zt::message());
		}
	}

	SnmpOidGetter* owner_;
	GetKey key_;
	ref<RefObject> pending_;
	std::vector<GetWaiter*> waiters_;
	bool sent_ = false;
};

// A get-next walk down one column.
class SnmpOidGetter::ColumnWalk : public RefObject {
public:
	ColumnWalk(SnmpOidGetter& owner, uint32_t agentId, uint32_t address, ref<SnmpProfile> profile, Oid column,
		GetDone done)
		: owner_(owner),
		  agentId_(agentId),
		  address_(address),
		  profile_(std::move(profile)),
		  column_(std::move(column)),
		  done_(std::move(done)),
		  budget_(owner.limits_)
	{
	}
	void ask(const Oid& after)
	{
		// Kept for onReply(), which accepts only an OID beyond the one asked for.
		asked_ = after;
		pending_ = owner_.sender_.send(
			snmpRequest(agentId_, address_, *profile_, true, {after}),
			[this](const zt::message& reply) { onReply(reply); }, snmpBackstopMs(*profile_));
	}

private:
	void onReply(const zt::message& reply)
	{
		ref<ColumnWalk> alive(this);
		pending_ = nullptr;
		// No such OID is how a walk can run off the end, so it finishes with the rows read so far;
		// another error drops them and reports itself.
		if (zt::isError(reply) && zt::getErrorText(reply) != talmord::kNoSuchOid) {
			finish({}, reply);
			return;
		}
		std::vector<zt::message> varbinds = reply.get<std::vector<zt::message>>(talmord::kSnmpVarbinds);
		if (!varbinds.empty()) {
			Oid next = varbinds.front().get<Oid>(talmord::kVarOid);
			// An OID that does not advance would make the walk loop for ever, and one outside the
			// column ends it. For column 1.3.6.1.2.1.2.2.1.2, a reply of 1.3.6.1.2.1.2.2.1.2.1 is
			// a row with 1 index part, while 1.3.6.1.2.1.2.2.1.3.1 is the next column.
			if (next > asked_ && oidStartsWith(next, column_) && next.size() > column_.size()) {
				std::string bound = budget_.takeRow(next.size() - column_.size(), 0);
				if (bound.empty())
					bound = budget_.takeValue(varbinds.front());
				if (!bound.empty()) {
					// What was read within the bounds is the walk's answer.
					zt::logWarning({}, snmpWalkStoppedText(agentId_, address_, "column " + oidToText(column_), bound));
					// The row that broke the bound is left out, and the caller gets no error: only
					// the log tells that the column was cut short.
					finish(values_, {});
					return;
				}
				values_.push_back(varbinds.front());
				ask(next);
				return;
			}
		}
		finish(values_, {});
	}
	void finish(const std::vector<zt::message>& values, const zt::message& error)
	{
		// Moved out before the call, so done runs once at most.
		GetDone done = std::move(done_);
		done_ = nullptr;
		if (done)
			done(values, error);
	}

	SnmpOidGetter& owner_;
	uint32_t agentId_;
	uint32_t address_;
	ref<SnmpProfile> profile_;
	Oid column_;
	Oid asked_;
	GetDone done_;
	SnmpWalkBudget budget_;
	std::vector<zt::message> values_;
	ref<RefObject> pending_;
};

SnmpOidGetter::~SnmpOidGetter()
{
	// Handles still held by callers keep their gets alive beyond this object; without this their
	// leave() would reach into a map that is gone.
	for (auto& [key, get] : inFlight_)
		get->ownerGone();
}

ref<RefObject> SnmpOidGetter::get(uint32_t agentId, uint32_t address, uint32_t profileId, const std::vector<Oid>& oids,
	GetDone done, std::function<void()> went)
{
	// Settled before the key is made, so a get that names the configured agent and one that leaves
	// it open share a request.
	if (agentId == BADID)
		agentId = profiles_.configuredAgent();
	GetKey key{agentId, address, profileId, oids};
	if (auto it = inFlight_.find(key); it != inFlight_.end())
		return it->second->join(std::move(done), std::move(went));
	ref<SnmpProfile> profile = profiles_.profile(profileId);
	ref<SharedGet> shared(new SharedGet(*this, key));
	inFlight_[key] = shared.get();
	// Joined before sending, so the caller is on the list whatever send() calls back; from here
	// the handle keeps the get alive.
	ref<RefObject> handle = shared->join(std::move(done), std::move(went));
	shared->send(snmpRequest(agentId, address, *profile, false, oids), snmpBackstopMs(*profile));
	return handle;
}

ref<RefObject> SnmpOidGetter::walkColumn(uint32_t agentId, uint32_t address, uint32_t profileId, const Oid& column,
	GetDone done)
{
	if (agentId == BADID)
		agentId = profiles_.configuredAgent();
	ref<ColumnWalk> walk(
		new ColumnWalk(*this, agentId, address, profiles_.profile(profileId), column, std::move(done)));
	// Get-next after the column's own OID yields its first row, and each row's OID is then the
	// next question.
	walk->ask(column);
	return walk;
}
