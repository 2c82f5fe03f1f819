// The Server Configurations map: creation and repair of the configuration,
// its set rule and the clock every read carries.
#include "server/rules/config_rules.h"

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "base/object/registry.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "server/monitor/service_work.h"
#include "server/rules/notification_rules.h"

namespace {

// The settings whose change re-evaluates the services of every mapped device.
bool configProbeSettingsDiffer(const ServerConfiguration& a, const ServerConfiguration& b)
{
	return a.probeEnabled != b.probeEnabled || a.probeInterval != b.probeInterval || a.probeTimeout != b.probeTimeout ||
		a.probeDownCount != b.probeDownCount;
}

}  // namespace

ServerConfiguration* serverConfig(const MapServices& maps)
{
	AMsgMap* configs = maps.findMap(typeInterface(TypeIndex::ServerConfiguration)->number());
	return configs ? static_cast<ServerConfiguration*>(configs->next(nullptr)) : nullptr;
}

void configChanged(const MapServices& maps, ServerConfiguration* config, ConfigChange change)
{
	AMsgMap* configs = maps.findMap(typeInterface(TypeIndex::ServerConfiguration)->number());
	if (!config || !configs)
		return;
	stampServerClock(*config);
	configs->objectChanged(config, change == ConfigChange::Stored);
}

void stampServerClock(ServerConfiguration& config)
{
	int64_t ms = zt::clock().wallMs();
	config.currentSeconds = uint32_t(ms / 1000);
	config.currentMSeconds = uint32_t(ms % 1000);
}

Bytes randomBytes(size_t count)
{
	Bytes bytes(count, '\0');
	size_t got = 0;
	int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		while (got < count) {
			ssize_t n = ::read(fd, bytes.data() + got, count - got);
			if (n <= 0)
				break;
			got += size_t(n);
		}
		::close(fd);
	}
	if (got < count) {
		std::random_device source;
		for (; got < count; got++)
			bytes[got] = char(source());
	}
	return bytes;
}

SrvConfigurations::SrvConfigurations() : sampler_(std::make_unique<StatsSampler>(*this))
{
	systemQuery = [this](const zt::message& request, uint32_t timeoutMs) {
		return exchangeMessage(request, timeoutMs);
	};
	followers.syslogSettings = [this](const ServerConfiguration& config) {
		if (SrvSyslogRules* rules = SrvSyslogRules::of(services()))
			rules->followSettings(config.syslogEnabled, config.syslogPort);
	};
}

SrvConfigurations::~SrvConfigurations() = default;

// With a configuration: a uniqueID of the wrong length is renewed.
// Without: the system service is asked; an error reply is logged
// ("err: <text>") and the configuration is made all the same, so the
// server never starts without one. It has firstConnection set.
void SrvConfigurations::init()
{
	if (auto* config = static_cast<ServerConfiguration*>(next(nullptr))) {
		if (config->uniqueID.size() != kUniqueIdBytes) {
			config->uniqueID = randomBytes(kUniqueIdBytes);
			// Kept, so that the identity is the same at the next start.
			configChanged(services(), config);
		}
		return;
	}

	ref<ServerConfiguration> config(new ServerConfiguration);
	config->firstConnection = true;
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kSystemService, kSystemResources});
	request.insert(zt::SYS_COMMAND, zt::CMD_GET);
	zt::message reply = systemQuery ? systemQuery(request, kSystemQueryTimeoutMs) : zt::failedMsg("no system service");
	// Without an answer the server still needs its configuration: it is
	// made all the same and the failure only logged.
	if (zt::isError(reply))
		zt::logWarning({}, "err: " + zt::getErrorText(reply));
	config->uniqueID = randomBytes(kUniqueIdBytes);
	stampServerClock(*config);
	add(config.get());
}

void SrvConfigurations::stop()
{
	sampler_->stop();
	ServerConfigurations::stop();
}

zt::message SrvConfigurations::onLoad(ServerConfiguration* config)
{
	if (followers.syslogSettings)
		followers.syslogSettings(*config);
	sampler_->start();
	return accept();
}

zt::message SrvConfigurations::onSet(ServerConfiguration* savedCopy, ServerConfiguration* config, ServerConfiguration*)
{
	if (config->probeInterval == 0)
		return zt::failedMsg(kProbeIntervalText);
	if (config->undoQueueSize > kMaxUndoQueueSize)
		return zt::failedMsg(kUndoQueueSizeText + std::to_string(kMaxUndoQueueSize));
	if (followers.syslogSettings)
		followers.syslogSettings(*config);
	bool probingChanged = configProbeSettingsDiffer(*savedCopy, *config);
	if (followers.networkMaps)
		followers.networkMaps(probingChanged);
	if (probingChanged)
		refreshServiceSettings(services().findMap(typeInterface(TypeIndex::Service)->number()));
	return accept();
}

zt::message SrvConfigurations::handleCmd(const zt::message& request)
{
	for (BaseObject* o = next(nullptr); o; o = next(o))
		stampServerClock(*static_cast<ServerConfiguration*>(o));
	return ServerConfigurations::handleCmd(request);
}
