// ServiceHost: the thread, its looper and the hand-over of the connect result.
#include "platform/talmord/service_host.h"

#include <signal.h>
#include <unistd.h>

#include <future>

#include "platform/courier/bus_return.h"

namespace talmord {

zt::message ServiceLooper::cmdUnknown(const zt::message& request, uint32_t command)
{
	if (rootCommand)
		if (std::optional<zt::message> reply = rootCommand(request, command))
			return *reply;
	return Looper::cmdUnknown(request, command);
}

zt::message ServiceLooper::cmdShutdown(const zt::message&)
{
	// The main thread's signal handling stops every service in turn.
	::kill(::getpid(), SIGTERM);
	return {};
}

ServiceHost::ServiceHost(uint32_t number, Install install) : number_(number), install_(std::move(install)) {}

ServiceHost::~ServiceHost() { stop(); }

bool ServiceHost::start(std::string* error)
{
	std::promise<std::string> connected;
	std::future<std::string> result = connected.get_future();
	thread_ = std::thread([this, &connected] { run([&connected](const std::string& e) { connected.set_value(e); }); });
	std::string failure = result.get();
	if (failure.empty())
		return true;
	thread_.join();
	if (error)
		*error = failure;
	return false;
}

void ServiceHost::run(std::function<void(const std::string& error)> ready)
{
	ServiceLooper looper;
	std::string error;
	if (!looper.connect({number_}, &error)) {
		ready(error.empty() ? "cannot connect" : error);
		return;
	}
	// Each service connects again by itself when it loses the broker.
	zt::BusReturn busReturn(looper);
	install_(looper);
	looper_ = &looper;
	ready("");
	while (looper.step(true)) {
	}
	looper_ = nullptr;
}

void ServiceHost::stop()
{
	if (!thread_.joinable())
		return;
	if (ServiceLooper* looper = looper_)
		looper->post([looper] { looper->leave(); });
	thread_.join();
}

}  // namespace talmord
