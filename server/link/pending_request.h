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
#include "platform/courier/runner.h"

class RequestChannel;

class PendingRequest : public RefObject {
public:
	using Callback = std::function<void(const zt::message&)>;
	// The channel's tables link records by key without holding them.
	using Table = std::map<uint32_t, PendingRequest*>;

	~PendingRequest() override;
	PendingRequest(const PendingRequest&) = delete;
	PendingRequest& operator=(const PendingRequest&) = delete;

	// The request id, or the listener number.
	uint32_t key() const { return key_; }
	bool isLinked() const { return table_ != nullptr; }
	bool hasTimeout() const { return timeout_ != nullptr; }

private:
	friend class RequestChannel;
	PendingRequest(uint32_t key, Callback callback) : key_(key), callback_(std::move(callback)) {}
	void link(Table& table);
	void unlink();
	// Runs the callback with msg, the record kept alive meanwhile.
	void deliver(const zt::message& msg);

	uint32_t key_;
	Callback callback_;
	std::unique_ptr<zt::Timer> timeout_;  // absent when the request has no time-out
	uint32_t peer_ = 0;                   // connection the request went to: its answer comes from there
	Table* table_ = nullptr;
};
