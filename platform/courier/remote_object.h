// RemoteObject: watches one remote object. It asks for it with a given request
// and calls back with each new value; in watch mode it also subscribes to the
// request's path and asks again whenever that path notifies a change.
#pragma once

#include <functional>
#include <memory>

#include "platform/courier/handler.h"
#include "platform/courier/runner.h"

namespace zt {

class RemoteObject : public Handler {
public:
	static constexpr uint32_t MODE_ONCE = 0;
	static constexpr uint32_t MODE_WATCH = 2;  // subscribe and follow changes
	using Changed = std::function<void(const message& value)>;

	// Registers itself on the process's looper and sends the request at once.
	// A failed request is tried again after retryMs.
	RemoteObject(message request, uint32_t mode, Changed changed, uint32_t retryMs = 60000);
	~RemoteObject() override;

	bool hasValue() const { return hasValue_; }
	// The last value received (the reply without its system fields).
	const message& value() const { return value_; }

	void handleNotify(const message& notification) override;
	void cmdDisconnected(const Path& departed) override;

private:
	void fetch();
	void subscribe();

	message request_;
	uint32_t mode_;
	Changed changed_;
	uint32_t retryMs_;
	bool hasValue_ = false;
	bool subscribed_ = false;
	message value_;
	std::shared_ptr<bool> alive_;
	Timer retry_;
};

}  // namespace zt
