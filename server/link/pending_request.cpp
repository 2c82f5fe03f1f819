// Records of requests that wait for answers, and of numbered listeners.
#include "server/link/pending_request.h"

PendingRequest::~PendingRequest()
{
	// A dropped time-out never fires, and an answer that comes later finds no
	// entry. A record awaits one request, its key: every probe that ends
	// lets one go, so this is no walk of every request the channel awaits.
	if (auto replies = replies_.lock())
		replies->forget(key_, this);
	callback_ = nullptr;
	unlink();
}

bool PendingRequest::isLinked() const
{
	if (table_)
		return true;
	auto replies = replies_.lock();
	return replies && replies->awaits(key_, this);
}

void PendingRequest::link(Table& table)
{
	table_ = &table;
	table[key_] = this;
}

void PendingRequest::unlink()
{
	if (!table_)
		return;
	auto it = table_->find(key_);
	if (it != table_->end() && it->second == this)
		table_->erase(it);
	table_ = nullptr;
}

void PendingRequest::deliver(const zt::message& msg)
{
	if (!callback_)
		return;
	ref<PendingRequest> keep(this);
	// The callback may drop the last other holder.
	Callback callback = callback_;
	callback(msg);
}
