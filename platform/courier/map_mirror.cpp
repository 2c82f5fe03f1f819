/*
 * Keeps a local copy of a remote map, entries by id, and answers get requests from it. An attempt
 * subscribes first and fetches the whole map only after the subscription is confirmed;
 * notifications that arrive during the fetch are held and applied on top of its result. After that
 * they change the copy directly. An error or the remote's disconnect empties the copy and
 * schedules another attempt after the retry delay, as long as the mirror is running.
 */
#include "platform/courier/map_mirror.h"

#include "platform/courier/looper.h"
#include "platform/courier/origin.h"
#include "platform/courier/paging.h"

namespace zt {

AMapMirror::AMapMirror(Path remotePath, uint32_t retryMs)
	: remotePath_(std::move(remotePath)), retryMs_(retryMs), alive_(std::make_shared<bool>(true))
{
	retry_.setCallback([this] { attempt(); });
}

AMapMirror::~AMapMirror() { *alive_ = false; }

const message* AMapMirror::entry(uint32_t id) const
{
	auto it = entries_.find(id);
	return it == entries_.end() ? nullptr : &it->second;
}

void AMapMirror::start()
{
	running_ = true;
	attempt();
}

void AMapMirror::stop()
{
	running_ = false;
	retry_.stop();
	reget_.reset();
	if (looper()) {
		message bye;
		bye.insert_vector(SYS_TO, remotePath_);
		bye.insert(SYS_COMMAND, CMD_UNSUBSCRIBE);
		sendMessage(bye);
	}
	reset();
}

void AMapMirror::attempt()
{
	if (!running_ || !looper())
		return;
	message subscribe;
	subscribe.insert_vector(SYS_TO, remotePath_);
	subscribe.insert(SYS_COMMAND, CMD_SUBSCRIBE);
	std::weak_ptr<bool> alive = alive_;
	sendMessage(
		subscribe,
		[this, alive](const message& reply) {
			// The reply may come after the mirror was destroyed or stopped, so the weak pointer is
			// tested before any member is read.
			if (alive.expired() || !running_)
				return;
			if (isError(reply)) {
				failed();
				return;
			}
			heldNotifications_.clear();
			reget_ = std::make_unique<FullReget>(this, remotePath_, CMD_GETALL, retryMs_,
				[this](bool ok, std::vector<message> items, const message&) {
					if (!ok) {
						failed();
						return;
					}
					reset();
					for (const message& item : items)
						applyItem(item);
					// Held changes go over the fetched items in order of arrival: if the fetch
					// brought id 7 and a held item removes it, 7 ends up gone.
					for (const message& n : heldNotifications_)
						for (const message& item : n.get<std::vector<message>>(OBJ_ITEMS))
							applyItem(item);
					heldNotifications_.clear();
					ready_ = true;
					mirrorReady();
				});
			reget_->start();
		},
		retryMs_);
}

void AMapMirror::failed()
{
	reset();
	if (running_)
		retry_.start(std::chrono::milliseconds(retryMs_));
}

void AMapMirror::reset()
{
	// A mirror that was ready but empty counts too; a second reset in a row calls no hook.
	bool had = ready_ || !entries_.empty();
	ready_ = false;
	entries_.clear();
	if (had)
		mirrorReset();
}

void AMapMirror::applyItem(const message& item)
{
	if (!item.has(OBJ_ID))
		return;
	uint32_t id = item.get<uint32_t>(OBJ_ID);
	if (item.get<uint32_t>(OBJ_REMOVED)) {
		auto it = entries_.find(id);
		if (it == entries_.end())
			return;
		// Taken out before the hook runs: entryRemoved gets the old content while entry(id)
		// already returns null.
		message old = std::move(it->second);
		entries_.erase(it);
		entryRemoved(id, old);
		return;
	}
	message& e = entries_[id];
	e.merge(withoutSystemFields(item));
	entryChanged(id, e);
}

void AMapMirror::handleNotify(const message& notification)
{
	// Another handler of the remote's process may share our subscription's
	// connection; only the mirrored map's own changes apply.
	if (!running_ || !fromPath(notification, remotePath_))
		return;
	if (reget_ && reget_->isRunning()) {
		heldNotifications_.push_back(notification);
		return;
	}
	// Dropped without loss, as the full fetch still to come rebuilds the copy.
	if (!ready_)
		return;
	for (const message& item : notification.get<std::vector<message>>(OBJ_ITEMS))
		applyItem(item);
}

void AMapMirror::cmdDisconnected(const Path& departed)
{
	if (!running_ || departed.empty() || remotePath_.empty() || departed.front() != remotePath_.front())
		return;
	reget_.reset();
	failed();
}

message AMapMirror::cmdGetObj(const message&, uint32_t id)
{
	const message* e = entry(id);
	if (!e)
		return errorMsg(ERR_NOT_FOUND, "");
	return *e;
}

message AMapMirror::cmdGetAll(const message&, uint32_t start, uint32_t count)
{
	return getAllPage(entries_, start, count);
}

}  // namespace zt
