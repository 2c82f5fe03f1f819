// ServerSnmp: the server's SNMP side in one place: the sender over the
// server's request channel, the profiles of its settings, the table
// refresher that serves the SNMP-table maps, the single reads of oid(),
// oid_column() and the SNMP probe, and the MAC-mapping poll. The server
// builds it once its maps exist and starts it once they are loaded.
#pragma once

#include <memory>

#include "common/msgmap/map_services.h"
#include "server/snmp/mac_poll.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_oid_source.h"
#include "server/snmp/snmp_profiles.h"
#include "server/snmp/snmp_refresher.h"
#include "server/snmp/snmp_sender.h"

class ServerSnmp {
public:
	// Becomes the refresher of the maps that services serves.
	ServerSnmp(RequestChannel& channel, MapServices& services);
	~ServerSnmp();
	ServerSnmp(const ServerSnmp&) = delete;
	ServerSnmp& operator=(const ServerSnmp&) = delete;

	// How the MAC-mapping poll reaches a managed router (its own tables); set
	// before start.
	void setManagementChannel(MacMappingPoll::ManagementChannel channel) { managementChannel_ = std::move(channel); }
	// Loads the MIBs and starts the MAC-mapping poll (the maps loaded).
	void start();
	// Stops the poll; the refresher serves until the maps go.
	void stop();

	SnmpRefresher& refresher() { return refresher_; }
	// Single reads in the scheduled lane: SNMP probes, each on its service's
	// clock.
	SnmpOidGetter& oidGetter() { return oidGetter_; }
	// Every request to the SNMP client goes through this sender's gate.
	ChannelSnmpSender& sender() { return sender_; }
	// What the expression language's oid() functions read through, in the
	// expression reads' lane: labels, tooltips and function probes, which
	// give way to the scheduled requests.
	OidSource& oidSource() { return oidSource_; }
	// The Mib Nodes map, naming OIDs in texts; none before the maps exist.
	PlainObjectList* mibNodes() const;

private:
	MapServices& services_;
	ChannelSnmpSender sender_;
	MapSnmpProfiles profiles_;
	SnmpRefresher refresher_;
	SnmpOidGetter oidGetter_;
	SnmpOidGetter expressionGetter_;
	SnmpOidSource oidSource_;
	MacMappingPoll::ManagementChannel managementChannel_;
	std::unique_ptr<MacMappingPoll> macPoll_;
};
