// Reading the SNMP request keys: every field the profile may leave out gets
// the profile's own default, and whatever net-snmp would refuse later is
// refused here with a text that names the key.
#include "platform/talmord/snmp_request.h"

#include <algorithm>

#include "platform/kitbag/address.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

namespace {

std::string keyText(uint32_t key) { return " (key " + std::to_string(key) + ")"; }

// The selection stored under key, checked against its last valid value.
template <class Enum>
bool readChoice(const zt::message& m, uint32_t key, uint32_t last, Enum& out, const char* what, std::string& error)
{
	// An absent key yields the value out already has, so the defaults are those of SnmpRequest.
	uint32_t value = m.get<uint32_t>(key, uint32_t(out));
	// last itself is valid: with last 2, a 2 passes and a 3 is refused. The check comes before the
	// cast, which relies on the enumerators having the wire's numbers.
	if (value > last) {
		error = std::string("unknown ") + what + " " + std::to_string(value) + keyText(key);
		return false;
	}
	out = Enum(value);
	return true;
}

bool readVersion(const zt::message& m, SnmpRequest& r, std::string& error)
{
	// The numbers are not consecutive, so readChoice does not fit: 2 lies between valid values and
	// is refused.
	switch (uint32_t v = m.get<uint32_t>(kSnmpVersion, 0)) {
	case 0:
		r.version = SnmpVersion::V1;
		return true;
	case 1:
		r.version = SnmpVersion::V2c;
		return true;
	case 3:
		r.version = SnmpVersion::V3;
		return true;
	default:
		error = "unknown SNMP version " + std::to_string(v) + keyText(kSnmpVersion);
		return false;
	}
}

bool readOids(const zt::message& m, SnmpRequest& r, std::string& error)
{
	// Tells a missing or differently typed field from an empty list, which the size check below
	// refuses with its count.
	if (m.kind(kSnmpVarbinds) != zt::FieldKind::MessageArray) {
		error = "no OIDs asked" + keyText(kSnmpVarbinds);
		return false;
	}
	std::vector<zt::message> asked = m.get<std::vector<zt::message>>(kSnmpVarbinds);
	if (asked.empty() || asked.size() > kMaxSnmpOids) {
		error = "between 1 and " + std::to_string(kMaxSnmpOids) + " OIDs may be asked, not " +
			std::to_string(asked.size()) + keyText(kSnmpVarbinds);
		return false;
	}
	for (size_t i = 0; i < asked.size(); i++) {
		std::vector<uint32_t> oid = asked[i].get<std::vector<uint32_t>>(kVarOid);
		// BER packs the first two components into one number, so a shorter OID cannot be encoded.
		if (oid.size() < 2 || oid.size() > kMaxOidLength) {
			error = "OID " + std::to_string(i + 1) + " has " + std::to_string(oid.size()) + " components; 2 to " +
				std::to_string(kMaxOidLength) + " are allowed";
			return false;
		}
		r.oids.push_back(std::move(oid));
	}
	return true;
}

// Expects r.community to be read already, since it is the user name here. All three choices are
// checked even at level none, so an unknown encryption method is refused there too.
bool readV3(const zt::message& m, SnmpRequest& r, std::string& error)
{
	if (!readChoice(m, kSnmpV3Security, 2, r.security, "security level", error) ||
		!readChoice(m, kSnmpV3AuthMethod, 1, r.auth, "authentication method", error) ||
		!readChoice(m, kSnmpV3CryptMethod, 1, r.privacy, "encryption method", error))
		return false;
	r.authPassword = m.get<std::string>(kSnmpV3AuthPass);
	r.privPassword = m.get<std::string>(kSnmpV3CryptPass);
	if (r.community.empty()) {
		error = "SNMP version 3 needs a user name" + keyText(kSnmpCommunity);
		return false;
	}
	// Passwords are checked only at the levels that use them: level 1 ignores a short encryption
	// password. generate_Ku would refuse a short one later, without naming the key.
	if (r.security != SnmpSecurity::None && r.authPassword.size() < kMinV3Password) {
		error = "the authentication password needs at least " + std::to_string(kMinV3Password) + " characters" +
			keyText(kSnmpV3AuthPass);
		return false;
	}
	if (r.security == SnmpSecurity::AuthPriv && r.privPassword.size() < kMinV3Password) {
		error = "the encryption password needs at least " + std::to_string(kMinV3Password) + " characters" +
			keyText(kSnmpV3CryptPass);
		return false;
	}
	return true;
}

}  // namespace

std::variant<SnmpRequest, std::string> readSnmpRequest(const zt::message& m, uint32_t maxWaitMs)
{
	SnmpRequest r;
	std::string error;
	if (m.kind(kSnmpAddress) != zt::FieldKind::Be32)
		return "no agent address" + keyText(kSnmpAddress);
	r.address = m.get<zt::Be32>(kSnmpAddress);
	// The discovery sends the address itself under this key; only a value
	// that can be a port is one.
	uint32_t port = m.get<uint32_t>(kSnmpPort, 161);
	// Any other value, such as 0 or 70000, is no error and leaves the port SnmpRequest starts
	// with.
	if (port >= 1 && port <= 65535)
		r.port = uint16_t(port);
	r.getNext = m.get<bool>(kSnmpGetNext);
	if (m.has(kSnmpCommunity))
		r.community = m.get<std::string>(kSnmpCommunity);
	r.tries = std::clamp(m.get<uint32_t>(kSnmpTries, kSnmpDefaultTries), 1u, kMaxSnmpTries);
	r.tryTimeoutMs = std::clamp(m.get<uint32_t>(kSnmpTryTimeout, kSnmpDefaultTryTimeoutMs), 1u, kMaxTryTimeoutMs);
	// Fits the whole exchange into maxWaitMs, the single try first and then the number of tries.
	// With 3000 ms, 3 tries and a limit of 7000, 7000 / 3000 leaves 2 tries. A limit of 0 still
	// gives one try of 1 ms, and the lower bound of 1 keeps the division below from dividing by
	// zero.
	r.tryTimeoutMs = std::min(r.tryTimeoutMs, std::max(1u, maxWaitMs));
	r.tries = std::max(1u, std::min(r.tries, maxWaitMs / r.tryTimeoutMs));
	if (!readVersion(m, r, error) || !readOids(m, r, error))
		return error;
	// Comes last because it needs the version and the community read above.
	if (r.version == SnmpVersion::V3 && !readV3(m, r, error))
		return error;
	return r;
}

// SnmpExchange puts this text after "udp:" as the peer to open and also into its error texts, so
// it must stay in a form net-snmp can parse.
std::string snmpTargetText(const SnmpRequest& request)
{
	return zt::IPv4::fromBe32(request.address).toString() + ":" + std::to_string(request.port);
}

}  // namespace talmord
