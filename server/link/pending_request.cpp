// Records of requests that wait for answers, and of numbered listeners.
#include "server/link/pending_request.h"

PendingRequest::~PendingRequest()
{
	// A dropped timer never fires, and an answer that comes later finds no entry.
	timeout_.reset();
	callback_ = nullptr;
	unlink();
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
	// The callback may drop the last other holder, or send the next request.
	Callback callback = callback_;
	callback(msg);
}
