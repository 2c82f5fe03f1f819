// The services of the expression language inside the server: ping() asks the
// router's ping service [22] through the server's request channel,
// tal_command() runs a script through a device's management channel, the
// SNMP reads go to an OidSource (the SNMP refresher implements it), and
// device_property() and link_index() ask the objects of the context.
#pragma once

#include <functional>
#include <string>

#include "platform/wire/talmord_wire.h"
#include "server/calc/calc.h"

class RequestChannel;

// Where oid(), oid_raw(), oid_column() and oid_column_raw() are answered.
class OidSource {
public:
	virtual ~OidSource() = default;
	virtual HeldCall readOid(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
		SnmpAnswer answer) = 0;
	virtual HeldCall readOidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
		SnmpAnswer answer) = 0;
};

// The ping service and its request's keys.
constexpr uint32_t kPingServicePath = talmord::kPingService;
constexpr uint32_t kPingCommand = talmord::kCmdPing;
constexpr uint32_t kPingTimeoutMs = 3000;

class BusCalcServices : public CalcServices {
public:
	// What the server's objects give the language; each may be left empty.
	struct Objects {
		// "[Device.<name>]" expanded for a device object.
		std::function<std::string(const RefObject& device, const std::string& name)> deviceProperty;
		// The master interface of a link object.
		std::function<uint32_t(const RefObject& link)> linkMasterInterface;
		// The live management channel of a device object; none without one.
		std::function<RequestChannel*(const RefObject& device)> managementChannel;
	};

	// requests: the server's request channel (none: ping fails at once).
	explicit BusCalcServices(RequestChannel* requests, Objects objects = {});

	void setOidSource(OidSource* source) { oidSource_ = source; }
	void setRequests(RequestChannel* requests) { requests_ = requests; }
	void setObjects(Objects objects) { objects_ = std::move(objects); }
	void setManagementChannel(std::function<RequestChannel*(const RefObject& device)> channel)
	{
		objects_.managementChannel = std::move(channel);
	}

	uint32_t linkMasterInterface(const CalcContext& context) override;
	std::string deviceProperty(const CalcContext& context, const std::string& name) override;
	HeldCall ping(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer) override;
	HeldCall talCommand(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer) override;
	HeldCall oid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer) override;
	HeldCall oidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
		SnmpAnswer answer) override;

private:
	RequestChannel* requests_;
	Objects objects_;
	OidSource* oidSource_ = nullptr;
};
