// ChangeSignal: a list of subscribers told when something they show may have
// changed (a convertor's texts, the database commit). Subscribers may leave
// during an emission; they are unlinked once the walk is over.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>

#include "base/object/refobject.h"

class ChangeSignal : public RefObject {
public:
	using Callback = std::function<void(uint64_t)>;
	using Token = uint64_t;

	// The shared do-nothing signal of convertors whose texts never change.
	static ChangeSignal* inert();

	virtual Token subscribe(Callback callback);
	virtual void unsubscribe(Token token);
	void emit(uint64_t argument);
	size_t subscriberCount() const;

private:
	struct Entry {
		Token token;
		std::shared_ptr<Callback> callback;
		bool removed = false;
	};
	std::list<Entry> entries_;
	Token nextToken_ = 1;
	int emitting_ = 0;
};

// Holds a subscription for as long as it lives.
class Subscription {
public:
	Subscription() = default;
	Subscription(ChangeSignal* signal, ChangeSignal::Callback callback);
	~Subscription();
	Subscription(const Subscription&) = delete;
	Subscription& operator=(const Subscription&) = delete;

private:
	ref<ChangeSignal> signal_;
	ChangeSignal::Token token_ = 0;
};
