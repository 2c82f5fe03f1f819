/*
 * Keeps a local copy of a remote value by sending the stored request again on a notification, a
 * failure or a disconnect. Replies arrive later through callbacks, which hold a weak_ptr to alive_
 * and do nothing once the object is gone. One timer, retry_, serves both failed fetches and lost
 * peers.
 */
#include "platform/courier/remote_object.h"

#include "platform/courier/looper.h"
#include "platform/courier/origin.h"

namespace zt {

RemoteObject::RemoteObject(message request, uint32_t mode, Changed changed, uint32_t retryMs)
	: request_(std::move(request)),
	  mode_(mode),
	  changed_(std::move(changed)),
	  retryMs_(retryMs),
	  alive_(std::make_shared<bool>(true))
{
	retry_.setCallback([this] {
		if (mode_ & MODE_WATCH && !subscribed_)
			subscribe();
		fetch();
	});
	if (Looper* looper = getLooper()) {
		looper->addAnonymousHandler(this);
		// Subscribing goes first: the other way round, a change between the two requests could go
		// unnoticed.
		if (mode_ & MODE_WATCH)
			subscribe();
		fetch();
	}
}

RemoteObject::~RemoteObject()
{
	*alive_ = false;
	if (looper() && subscribed_) {
		message bye;
		bye.insert_vector(SYS_TO, request_.get<std::vector<uint32_t>>(SYS_TO));
		bye.insert(SYS_COMMAND, CMD_UNSUBSCRIBE);
		sendMessage(bye);
	}
	if (looper())
		looper()->removeHandler(number());
}

void RemoteObject::subscribe()
{
	message s;
	s.insert_vector(SYS_TO, request_.get<std::vector<uint32_t>>(SYS_TO));
	s.insert(SYS_COMMAND, CMD_SUBSCRIBE);
	std::weak_ptr<bool> alive = alive_;
	sendMessage(
		s,
		[this, alive](const message& reply) {
			if (!alive.expired())
				subscribed_ = !isError(reply);
		},
		retryMs_);
}

void RemoteObject::fetch()
{
	std::weak_ptr<bool> alive = alive_;
	sendMessage(
		request_,
		[this, alive](const message& reply) {
			if (alive.expired())
				return;
			if (isError(reply)) {
				retry_.start(std::chrono::milliseconds(retryMs_));
				return;
			}
			message value = withoutSystemFields(reply);
			// hasValue_ is needed because an empty first value would equal the default value_ and
			// never be reported.
			if (hasValue_ && value == value_)
				return;
			value_ = std::move(value);
			hasValue_ = true;
			if (changed_)
				changed_(value_);
		},
		retryMs_);
}

void RemoteObject::handleNotify(const message& notification)
{
	// Notifications from peers outside the watched path are ignored.
	if (mode_ & MODE_WATCH && fromPath(notification, request_.get<std::vector<uint32_t>>(SYS_TO)))
		fetch();
}

void RemoteObject::cmdDisconnected(const Path& departed)
{
	Path to = request_.get<std::vector<uint32_t>>(SYS_TO);
	// Only the first elements are compared, so departed {7} affects a request to {7, 3}.
	if (!(mode_ & MODE_WATCH) || departed.empty() || to.empty() || departed.front() != to.front())
		return;
	// The watched peer went away: subscribe again once it may be back.
	subscribed_ = false;
	retry_.start(std::chrono::milliseconds(retryMs_));
}

}  // namespace zt
