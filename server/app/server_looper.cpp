// The server looper: shutdown, stop signals and the disabled gate.
#include "server/app/server_looper.h"

#include <csignal>

#include "platform/bedrock/paths.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "server/files/filetool.h"
#include "server/settings/settings_store.h"

ServerLooper::ServerLooper() { getPolicies().set_policy(zt::CMD_SHUTDOWN, zt::PERM_SHUTDOWN); }

bool ServerLooper::admitRequest(const zt::message& request, uint32_t number)
{
	// The settings holder always answers, and so do the process's own
	// anonymous watchers (numbers from 0x80000000 up).
	if (serving_ || number == HANDLER_SETTINGS || number >= 0x80000000)
		return true;
	if (request.get<bool>(zt::SYS_WANTS_REPLY))
		replyMessage(request, zt::failedMsg(refusal_.empty() ? kDisabledText : refusal_));
	return false;
}

zt::message ServerLooper::cmdShutdown(const zt::message&)
{
	zt::logInfo({}, "ServerLooper: cmd_shutdown");
	shutdown();
	return {};
}

void ServerLooper::shutdown()
{
	std::string marker = zt::platformPath(kShutdownMarker);
	createDirectoryParents(marker.substr(0, marker.rfind('/')));
	if (!zt::writeFile(marker, ""))
		zt::logWarning({}, std::string("ServerLooper: cannot create ") + kShutdownMarker);
	leave();
}

void ServerLooper::catchStopSignals()
{
	for (int signo : {SIGTERM, SIGINT})
		addSignal(signo, [this](int) { shutdown(); });
}
