// The server looper: shutdown, stop signals and the gates of server handlers.
#include "server/app/server_looper.h"

#include <csignal>
#include <cstdio>

#include "platform/courier/errors.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/paths.h"
#include "server/files/filetool.h"

const std::vector<uint32_t> kServerHandlerNumbers = {
	// maps, in the order the server builds them
	1, 2, 3, 58, 60, 67, 68, 4, 5, 6, 49, 73, 9, 33, 76, 10, 11, 13, 14, 15, 16, 31, 34, 17, 19, 24, 59, 77, 57,
	27, 28, 29, 30, 32, 35, 36, 37, 38, 39, 63, 53, 54, 41, 42, 75, 74, 62,
	// replies, outages, chart values, forwarding, router handlers, MAC mirror
	7, 18, 69, 70, 71, 72, 78, 79, 80, 101};

// Stands on the looper under a server handler's number: passes messages on
// while the server serves, else answers requests "wardex is disabled".
class HandlerGate : public zt::Handler {
public:
	explicit HandlerGate(const ServerLooper& looper) : looper_(looper) {}

	void handle(const zt::message& msg) override
	{
		if (target && (looper_.serving() || msg.get<bool>(zt::SYS_IS_REPLY))) {
			target->handle(msg);
			return;
		}
		if (msg.get<bool>(zt::SYS_WANTS_REPLY) && !msg.get<bool>(zt::SYS_IS_REPLY))
			replyMessage(msg, zt::failedMsg(kDisabledText));
	}

	zt::Handler* target = nullptr;

private:
	const ServerLooper& looper_;
};

ServerLooper::ServerLooper()
{
	getPolicies().set_policy(zt::CMD_SHUTDOWN, zt::PERM_SHUTDOWN);
	for (uint32_t number : kServerHandlerNumbers) {
		auto gate = std::make_unique<HandlerGate>(*this);
		addHandler(number, gate.get());
		gates_[number] = std::move(gate);
	}
}

ServerLooper::~ServerLooper()
{
	for (auto& [number, gate] : gates_)
		if (findHandler(number) == gate.get())
			removeHandler(number);
}

zt::message ServerLooper::cmdShutdown(const zt::message&)
{
	std::printf("ServerLooper: cmd_shutdown\n");
	std::fflush(stdout);
	shutdown();
	return {};
}

void ServerLooper::shutdown()
{
	std::string marker = zt::platformPath(kShutdownMarker);
	createDirectoryParents(marker.substr(0, marker.rfind('/')));
	if (!zt::writeFile(marker, ""))
		std::printf("ServerLooper: cannot create %s\n", kShutdownMarker);
	leave();
}

void ServerLooper::catchStopSignals()
{
	for (int signo : {SIGTERM, SIGINT})
		addSignal(signo, [this](int) { shutdown(); });
}

void ServerLooper::captureHandlers()
{
	for (auto& [number, gate] : gates_) {
		zt::Handler* found = findHandler(number);
		if (found == gate.get())
			continue;
		gate->target = found;
		addHandler(number, gate.get());
	}
}

void ServerLooper::releaseHandlers()
{
	serving_ = false;
	for (auto& [number, gate] : gates_) {
		gate->target = nullptr;
		// A handler registered after the last capture is put behind its gate.
		if (findHandler(number) != gate.get())
			addHandler(number, gate.get());
	}
}

zt::Handler* ServerLooper::gatedHandler(uint32_t number) const
{
	auto it = gates_.find(number);
	return it == gates_.end() ? nullptr : it->second->target;
}
