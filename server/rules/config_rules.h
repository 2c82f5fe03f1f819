// The Server Configurations map of the server: the one configuration object
// (created at first start, repaired at later ones), its set rule, the clock
// it shows to clients and the statistics sampler it owns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/maps/config_maps.h"
#include "platform/wire/talmord_wire.h"
#include "server/rules/stats_sampler.h"

// The system service asked for its values before the first configuration is
// made, and how long the server waits for it.
constexpr uint32_t kSystemService = talmord::kSystemService;
constexpr uint32_t kSystemResources = talmord::kResources;
constexpr uint32_t kSystemQueryTimeoutMs = 6000;
constexpr size_t kUniqueIdBytes = 20;

constexpr const char* kProbeIntervalText = "probe interval must be at least 1 second";
constexpr const char* kUndoQueueSizeText = "undo queue size must be at most ";  // followed by the maximum

// What elsewhere in the server follows the configuration's settings; the
// layers that own these hand them to the map (none given: nothing happens).
struct ConfigFollowers {
	// The syslog listener: brought in line with syslogEnabled/syslogPort (default: the Syslog Rules map's).
	std::function<void(const ServerConfiguration& config)> syslogSettings;
	// Every network map: labels rebuilt, its devices' services re-evaluated when probeSettingsChanged.
	std::function<void(bool probeSettingsChanged)> networkMaps;
};

// The configuration in force: the first object of the Server Configurations
// map that maps finds; none while there is no such map or object.
ServerConfiguration* serverConfig(const MapServices& maps);
// Whether a change of the configuration goes to the database too.
enum class ConfigChange { Stored, NotStored };
// Reports the configuration to subscribers of that map, with the server's
// clock fields fresh, and stores it unless told otherwise.
void configChanged(const MapServices& maps, ServerConfiguration* config, ConfigChange change = ConfigChange::Stored);
// currentSeconds / currentMSeconds from the real-time clock: a client that
// reads the configuration so learns the server's clock.
void stampServerClock(ServerConfiguration& config);
// count bytes from /dev/urandom (another source when it cannot be read).
Bytes randomBytes(size_t count);

class SrvConfigurations : public ServerConfigurations {
public:
	// Sends request (SYS_TO and SYS_COMMAND set) and answers the reply; default: an exchange on the bus.
	using SystemQuery = std::function<zt::message(const zt::message& request, uint32_t timeoutMs)>;

	SrvConfigurations();
	~SrvConfigurations() override;

	// Repairs the configuration, or makes it (asking the system service first) so that one always exists.
	void init() override;
	void stop() override;
	// The syslog listener follows; the sampler starts.
	zt::message onLoad(ServerConfiguration* config) override;
	// probeInterval 0 and undoQueueSize above kMaxUndoQueueSize are refused; the followers are told.
	zt::message onSet(ServerConfiguration* savedCopy, ServerConfiguration* config,
		ServerConfiguration* successor) override;
	// Every read of the configuration carries the server's clock.
	zt::message handleCmd(const zt::message& request) override;

	StatsSampler& sampler() { return *sampler_; }
	SystemQuery systemQuery;
	ConfigFollowers followers;

private:
	std::unique_ptr<StatsSampler> sampler_;
};
