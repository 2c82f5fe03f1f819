#include "base/object/signal.h"

namespace {

// Subscribing to it does nothing: nothing is ever emitted on it.
class InertSignal : public ChangeSignal {
public:
	Token subscribe(Callback) override { return 0; }
	void unsubscribe(Token) override {}
};

}  // namespace

ChangeSignal* ChangeSignal::inert()
{
	// Lives as long as the process and is never deleted: a held reference
	// keeps its count above zero.
	static ref<ChangeSignal> signal(new InertSignal);
	return signal.get();
}

ChangeSignal::Token ChangeSignal::subscribe(Callback callback)
{
	Token token = nextToken_++;
	entries_.push_back({token, std::make_shared<Callback>(std::move(callback))});
	return token;
}

void ChangeSignal::unsubscribe(Token token)
{
	for (auto it = entries_.begin(); it != entries_.end();) {
		if (it->token != token) {
			++it;
		} else if (emitting_) {
			(it++)->removed = true;
		} else {
			it = entries_.erase(it);
		}
	}
}

void ChangeSignal::emit(uint64_t argument)
{
	ref<ChangeSignal> keep(this);  // a subscriber may drop the last other holder
	emitting_++;
	for (auto& entry : entries_)
		if (!entry.removed)
			(*entry.callback)(argument);
	emitting_--;
	if (!emitting_)
		entries_.remove_if([](const Entry& e) { return e.removed; });
}

size_t ChangeSignal::subscriberCount() const
{
	size_t n = 0;
	for (const auto& e : entries_)
		n += !e.removed;
	return n;
}

Subscription::Subscription(ChangeSignal* signal, ChangeSignal::Callback callback) : signal_(signal)
{
	if (signal_)
		token_ = signal_->subscribe(std::move(callback));
}

Subscription::~Subscription()
{
	if (signal_)
		signal_->unsubscribe(token_);
}
