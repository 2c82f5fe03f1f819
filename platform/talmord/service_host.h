// ServiceHost: one bus number of talmord, served on a thread of its own with
// a broker connection of its own. The broker takes the served number off a
// path before delivery, so [24, 2] and [20, 2] can only be told apart by
// arriving on different connections.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/looper.h"

namespace talmord {

// A looper whose own commands (those addressed to the served number itself)
// go to a function of the service; a shutdown ends the whole program.
class ServiceLooper : public zt::Looper {
public:
	// nullopt: not a command of the service (the looper's unknown-command reply).
	using RootCommand = std::function<std::optional<zt::message>(const zt::message& request, uint32_t command)>;
	RootCommand rootCommand;
	// A peer left the bus (its path): the root commands' service ends its work.
	std::function<void(const zt::Path& departed)> requesterLeft;

	// Registers handler under number; the looper keeps it.
	void adopt(uint32_t number, std::unique_ptr<zt::Handler> handler)
	{
		addHandler(number, handler.get());
		owned_.push_back(std::move(handler));
	}

	// Keeps a service's own state, which is no handler, for as long as the looper lives.
	void keep(std::shared_ptr<void> state) { kept_.push_back(std::move(state)); }

	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	zt::message cmdShutdown(const zt::message& request) override;
	void cmdDisconnected(const zt::Path& departed) override
	{
		if (requesterLeft)
			requesterLeft(departed);
	}

private:
	std::vector<std::shared_ptr<void>> kept_;  // goes after the handlers, as they may use it
	std::vector<std::unique_ptr<zt::Handler>> owned_;
};

class ServiceHost {
public:
	// install registers the service's handlers on its looper; it runs on the
	// service's thread, and the handlers it makes live as long as the looper.
	using Install = std::function<void(ServiceLooper& looper)>;
	ServiceHost(uint32_t number, Install install);
	~ServiceHost();  // stop()
	ServiceHost(const ServiceHost&) = delete;
	ServiceHost& operator=(const ServiceHost&) = delete;

	// Connects and starts serving; false with *error when the broker refused.
	bool start(std::string* error);
	// Ends the loop and joins the thread.
	void stop();
	uint32_t number() const { return number_; }

private:
	void run(std::function<void(const std::string& error)> ready);

	uint32_t number_;
	Install install_;
	std::thread thread_;
	std::atomic<ServiceLooper*> looper_{nullptr};  // lives on the thread, set while it runs
};

}  // namespace talmord
