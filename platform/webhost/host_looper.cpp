/*
 * Sorts outgoing messages in send: requests to the web watcher are posted to this looper and
 * answered by serveWatcher, and the rest go to the base looper. The flag busUp_ is set by
 * connectBus and by the bus-return callback, and BusContext reads it before each exchange.
 */
#include "platform/webhost/host_looper.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/webhost/web_watcher.h"

namespace {

bool forWatcher(const zt::message& msg)
{
	// Only the first path element is compared, so a wrong handler under the watcher's service is
	// still caught here and gets an error reply from watcherRefusal. Replies are left to the base
	// looper.
	auto to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
	return !to.empty() && to.front() == kWebWatcherService && !msg.get<bool>(zt::SYS_IS_REPLY);
}

// Why a watcher request cannot be served; empty when it can.
std::string watcherRefusal(const zt::message& request)
{
	auto to = request.get<std::vector<uint32_t>>(zt::SYS_TO);
	if (to != std::vector<uint32_t>{kWebWatcherService, kWebWatcherHandler})
		return "no handler for path " + zt::pathText(to);
	if (request.get<uint32_t>(zt::SYS_COMMAND) != kWebWatcherCommand)
		return "the web watcher knows only its watch command";
	if (!readWatchRequest(request))
		return "the watch request names no function";
	return "";
}

}  // namespace

HostLooper::HostLooper()
{
	busReturn_.onChange = [this](bool connected) { busUp_ = connected; };
}

bool HostLooper::connectBus(std::string* error)
{
	busUp_ = connect({}, error);
	if (!busUp_)
		busReturn_.connectLater();
	return busUp_;
}

void HostLooper::send(const zt::message& msg)
{
	if (!forWatcher(msg)) {
		zt::Looper::send(msg);
		return;
	}
	// Served at the next turn, as a reply from the bus would arrive.
	post([this, msg] { serveWatcher(msg); });
}

void HostLooper::serveWatcher(const zt::message& request)
{
	std::string refusal = watcherRefusal(request);
	if (refusal.empty()) {
		// Dereferenced without a test because an empty refusal means readWatchRequest already
		// succeeded on this message.
		WatchRequest watch = *readWatchRequest(request);
		watch.call(watch.object, watch.delaySeconds);
	} else {
		zt::logWarning({}, "web watcher: " + refusal);
	}
	if (!request.get<bool>(zt::SYS_WANTS_REPLY))
		return;
	// The reply carries the request's id and goes to its source path, so the asker can match it.
	zt::message reply = refusal.empty() ? zt::message() : zt::errorMsg(zt::ERR_NO_HANDLER, refusal);
	reply.insert(zt::SYS_IS_REPLY, true);
	reply.insert(zt::SYS_REQID, request.get<uint32_t>(zt::SYS_REQID));
	reply.insert(zt::SYS_COMMAND, request.get<uint32_t>(zt::SYS_COMMAND));
	reply.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
	dispatch(std::move(reply));
}

zt::message BusContext::exchangeMessage(const zt::message& request, int timeoutMs)
{
	// Tested before the address is looked at, so it covers watcher requests too.
	if (!looper_.busUp())
		return zt::errorMsg(zt::ERR_FAILED, "webhost is not connected to the bus");
	return zt::threadExchangeMessage(&looper_, request, true, timeoutMs);
}
