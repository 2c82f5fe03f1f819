// PendingRequest: one request of a RequestChannel that waits for its answer,
// or one numbered listener of a channel. The record lives while someone holds
// it; letting it go cancels it (no callback runs afterwards).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "base/object/refobject.h"
#include "platform/courier/message.h"
#include "platform/courier/reply_table.h"

class RequestChannel;

class PendingRequest : public RefObject {
public:
	using Callback = std::function<void(const zt::message&)>;
	// The channel's listener table links records by key without holding them.
	using Table = std::map<uint32_t, PendingRequest*>;

	~PendingRequest() override;
	PendingRequest(const PendingRequest&) = delete;
	PendingRequest& operator=(const PendingRequest&) = delete;

	// The request id, or the listener number.
	uint32_t key() const { return key_; }
	bool isLinked() const;
	bool hasTimeout() const { return hasTimeout_; }

private:
	friend class RequestChannel;
	// A listener: its callback stays with the record.
	PendingRequest(uint32_t key, Callback callback) : key_(key), callback_(std::move(callback)) {}
	// A request awaited in replies, where its callback and time-out are.
	PendingRequest(uint32_t key, std::weak_ptr<zt::ReplyTable> replies, bool hasTimeout)
		: key_(key), replies_(std::move(replies)), hasTimeout_(hasTimeout)
	{
	}
	void link(Table& table);
	void unlink();
	// Runs a listener's callback with msg, the record kept alive meanwhile.
	void deliver(const zt::message& msg);

	uint32_t key_;
	Callback callback_;
	std::weak_ptr<zt::ReplyTable> replies_;  // gone with the channel
	bool hasTimeout_ = false;
	Table* table_ = nullptr;
};
