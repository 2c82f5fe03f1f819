// oid() and oid_column() through the server's single SNMP reads.
#include "server/snmp/snmp_oid_source.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "base/convert/oid.h"
#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "base/schema/type_numbers.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/wire/talmord_wire.h"
#include "server/snmp/mib_lookup.h"
#include "server/snmp/oid_getter.h"
#include "server/snmp/snmp_value_text.h"

namespace {

// Answers the OID functions in three steps. targetOf turns the parameters and the context's device
// into a Target; calls that cannot or must not be sent are answered at once with an empty handle;
// the others go through reads_, which decides when the getter sends them and reports the outcome.
// Each answer carries a value, whether it counts as a failure, and when the device's rest ends, or
// 0.
constexpr size_t kAddressParam = 3;
constexpr size_t kProfileParam = 4;

// Network order; 0 for a text that is no dotted IPv4 address.
uint32_t addressOf(const std::string& text)
{
	in_addr address{};
	return inet_pton(AF_INET, text.c_str(), &address) == 1 ? address.s_addr : 0;
}

// A text with a character that no OID and no MIB name has, such as the
// blank of "1.3.6.1.2.1.25.2.3.1.6.bad index" that a built-in script forms
// for a storage entry the device lacks: it reads as "invalid oid" whatever
// MIBs are loaded.
bool neverAnOid(const std::string& text)
{
	// The character is taken as unsigned because isalnum is undefined for negative values, which
	// bytes above 127 can be as plain char.
	return std::any_of(text.begin(), text.end(),
		[](unsigned char c) { return !std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':'; });
}

}  // namespace

struct SnmpOidSource::Target {
	Oid oid;
	uint32_t agent = BADID;  // BADID: the configured one
	uint32_t address = 0;    // network order, 0: none
	uint32_t profile = BADID;
};

// The OID is no part of the key: reads of different columns share one back-off, while the same
// address under another profile or agent rests on its own.
SnmpDeviceReads::Device SnmpOidSource::deviceOf(const Target& target)
{
	return {target.agent, target.address, target.profile};
}

SnmpOidSource::Lookups SnmpOidSource::mapLookups(const MapServices& maps)
{
	Lookups lookups;
	// The lookups keep a reference to maps, which must therefore outlive them.
	lookups.mibNodes = [&maps]() -> PlainObjectList* { return maps.findMap(typeNumberOf(TypeIndex::MibNode)); };
	lookups.profileNamed = [&maps](const std::string& name) {
		AMsgMap* profiles = maps.findMap(typeInterface(TypeIndex::SnmpProfile)->number());
		// The name must match exactly, and the first profile in map order wins when several share
		// it.
		for (BaseObject* o = profiles ? profiles->next(nullptr) : nullptr; o; o = profiles->next(o))
			if (o->name == name)
				return o->id;
		return BADID;
	};
	return lookups;
}

PlainObjectList* SnmpOidSource::mibNodes() const { return lookups_.mibNodes ? lookups_.mibNodes() : nullptr; }

std::string SnmpOidSource::valueText(const zt::message& varbind, bool raw) const
{
	if (raw)
		return formatSnmpValueRaw(varbind);
	PlainObjectList* nodes = mibNodes();
	BaseObject* node = nodes ? mibNodeForOid(*nodes, varbind.get<Oid>(talmord::kVarOid)) : nullptr;
	return formatSnmpValue(varbind, nodes, node);
}

// The device parts are filled in before the OID is parsed, because readOid asks for the device's
// rest even when this returns false.
bool SnmpOidSource::targetOf(const CalcContext& context, const std::vector<CalcValue>& params, Target& target) const
{
	auto* device = dynamic_cast<const Device*>(context.device.get());
	if (device)
		target.agent = device->agentID;
	// An address parameter replaces the device's address and profile together, but not its agent.
	// With four parameters the profile stays BADID, the configured one; a fifth names it.
	if (params.size() > kAddressParam) {
		target.address = addressOf(params[kAddressParam].toText());
		if (params.size() > kProfileParam && lookups_.profileNamed)
			target.profile = lookups_.profileNamed(params[kProfileParam].toText());
	} else if (device) {
		// Only the first address of the device is read; a device with none gives 0, which is never
		// sent.
		target.address = device->addresses.empty() ? 0 : device->addresses.front();
		target.profile = device->snmpProfileID;
	}
	return !params.empty() && parseOid(params[0].toText(), target.oid, mibNodes());
}

uint64_t SnmpOidSource::restsUntilMs(const Target& target) const
{
	return backoff().restsUntilMs(deviceOf(target), zt::clock().monotonicMs());
}

HeldCall SnmpOidSource::readOid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer)
{
	Target target;
	if (!targetOf(context, params, target)) {
		// A text that can never read anything is kept as long as a failure:
		// a script forms one from a column the device failed to give, so it
		// stays while the device rests.
		const bool never = !params.empty() && neverAnOid(params[0].toText());
		answer(CalcValue::ofText(kInvalidOidText), never, never ? restsUntilMs(target) : 0);
		return {};
	}
	// Having no address is not a failure, so nothing is reported as resting.
	if (!target.address) {
		answer(CalcValue::ofText(""), false, 0);
		return {};
	}
	if (uint64_t restsUntil = restsUntilMs(target)) {
		answer(CalcValue::ofText(""), true, restsUntil);
		return {};
	}
	return reads_.read(
		deviceOf(target),
		[this, target](SnmpDeviceReads::Done done) {
			return getter_.get(target.agent, target.address, target.profile, {target.oid}, std::move(done));
		},
		[this, raw, answer, target](const std::vector<zt::message>& varbinds, const zt::message& error) {
			if (zt::isError(error) || varbinds.empty()) {
				// The back-off has heard of the error before this runs, so a time-out already
				// yields the end of the new rest; an error that rests no device yields 0.
				answer(CalcValue::ofText(""), true, restsUntilMs(target));
				return;
			}
			answer(CalcValue::ofText(valueText(varbinds.front(), raw)), false, 0);
		},
		[answer](uint64_t restsUntil) { answer(CalcValue::ofText(""), true, restsUntil); });
}

HeldCall SnmpOidSource::readOidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw,
	SnmpAnswer answer)
{
	Target target;
	// Unlike readOid, a text that does not parse gives an empty array here, not the invalid-oid
	// text, and no failure.
	if (!targetOf(context, params, target) || !target.address) {
		answer(CalcValue::ofArray({}), false, 0);
		return {};
	}
	if (uint64_t restsUntil = restsUntilMs(target)) {
		answer(CalcValue::ofArray({}), true, restsUntil);
		return {};
	}
	// The whole walk counts as one read of the device, however many requests it takes.
	return reads_.read(
		deviceOf(target),
		[this, target](SnmpDeviceReads::Done done) {
			return getter_.walkColumn(target.agent, target.address, target.profile, target.oid, std::move(done));
		},
		[this, raw, answer, target](const std::vector<zt::message>& varbinds, const zt::message& error) {
			// Only an error is a failure: a walk that found no rows answers with an empty array as
			// a good result, whereas readOid treats an empty reply as failed.
			if (zt::isError(error)) {
				answer(CalcValue::ofArray({}), true, restsUntilMs(target));
				return;
			}
			std::vector<CalcValue> values;
			for (const zt::message& varbind : varbinds)
				values.push_back(CalcValue::ofText(valueText(varbind, raw)));
			answer(CalcValue::ofArray(std::move(values)), false, 0);
		},
		[answer](uint64_t restsUntil) { answer(CalcValue::ofArray({}), true, restsUntil); });
}
