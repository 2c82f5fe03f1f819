// The maps of the server configuration, the client tools, the files and the
// package versions. Their start-up work (init) and most of their rules are the
// server core's; only the built-in tools are guarded here.
#include "common/maps/map_classes.h"

#include "platform/courier/errors.h"

ServerConfigurations::ServerConfigurations() { notifyMask = kDeltaNotifyMask; }

// Server core: the statistics sampler and the syslog listener follow the configuration.
void ServerConfigurations::init() {}

// Server core rule (syslog listener, statistics timer); until it lands the
// stored configuration is taken as it is, never lost.
zt::message ServerConfigurations::doAddFromStore(ServerConfiguration*) { return accept(); }

// Server core rule: refused until it lands.
zt::message ServerConfigurations::doSet(ServerConfiguration* savedCopy, ServerConfiguration* config,
	ServerConfiguration* successor)
{
	return ServerMap::doSet(savedCopy, config, successor);
}

// Server core: the built-in tools.
void Tools::init() {}

// The add rule is the server core's; stored tools are kept unchecked until it
// lands, so that none is lost at start.
zt::message Tools::doAddFromStore(Tool*) { return accept(); }

// Server core rule (the built-in panelo tool): refused until it lands.
zt::message Tools::doAdd(Tool* tool, Tool* successor) { return ServerMap::doAdd(tool, successor); }

zt::message Tools::doRemove(Tool* tool, Tool*)
{
	if (tool->builtin)
		return zt::failedMsg(kBuiltinText);
	return accept();
}

// Server core: the file-system watcher.
void Files::init() {}

// Server core rule (the file goes from disk first): refused until it lands.
zt::message Files::doRemove(File* file, File* successor) { return ServerMap::doRemove(file, successor); }
