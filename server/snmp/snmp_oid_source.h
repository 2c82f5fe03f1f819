// SnmpOidSource: answers the expression language's oid(), oid_raw(),
// oid_column() and oid_column_raw() with single SNMP reads of the context's
// device. Parameters: the OID text (numbers, MIB names or both), the two
// cache times (the language's), and optionally an address and an SNMP
// profile name that stand in for the device's. Values are formatted by the
// MIB node that describes them; the raw forms write them by type only. A
// device whose read timed out is not read again before its back-off is over
// (snmp_backoff.h): its reads fail at once meanwhile, and every failed read
// tells when the device's rest ends, so that its failure is kept until then.
// A time-out fails the device's other reads with it, and a device that timed
// out before is read once before the others go (snmp_device_reads.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/courier/message.h"
#include "server/calc/bus_calc_services.h"
#include "server/snmp/snmp_device_reads.h"

struct MapServices;
class PlainObjectList;
class SnmpOidGetter;

// The answer to an OID text that does not parse.
constexpr const char* kInvalidOidText = "invalid oid";

class SnmpOidSource : public OidSource {
public:
	// Where the source looks things up, each asked anew for every call (the
	// MIB nodes are reloaded when MIB files change).
	struct Lookups {
		std::function<PlainObjectList*()> mibNodes;  // none: numbers only
		// The id of the SNMP profile of that name; BADID for none.
		std::function<uint32_t(const std::string& name)> profileNamed;
	};

	SnmpOidSource(SnmpOidGetter& getter, Lookups lookups) : getter_(getter), lookups_(std::move(lookups)) {}

	// The lookups of the server's maps: its Mib Nodes and Snmp Profiles.
	static Lookups mapLookups(const MapServices& maps);

	HeldCall readOid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer) override;
	HeldCall readOidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
		SnmpAnswer answer) override;

	const SnmpBackoff& backoff() const { return reads_.backoff(); }
	const SnmpDeviceReads& deviceReads() const { return reads_; }

private:
	struct Target;
	// False when the OID text does not parse (the device parts are set).
	bool targetOf(const CalcContext& context, const std::vector<CalcValue>& params, Target& target) const;
	PlainObjectList* mibNodes() const;
	// A varbind's value: by its MIB node, or by its type only when raw.
	std::string valueText(const zt::message& varbind, bool raw) const;
	// When the target's device's rest after a time-out ends, 0 when it does
	// not rest.
	uint64_t restsUntilMs(const Target& target) const;
	static SnmpDeviceReads::Device deviceOf(const Target& target);

	SnmpOidGetter& getter_;
	Lookups lookups_;
	SnmpDeviceReads reads_;
};
