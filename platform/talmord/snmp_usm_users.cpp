// The list holds keys localized to each engine; the session holds the master
// keys (Ku). They are compared by localizing the session's to the entry's engine.
#include "platform/talmord/snmp_usm_users.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>

namespace talmord {

namespace {

bool sameProtocol(const oid* a, size_t aLength, const oid* b, size_t bLength)
{
	if (!a || !b)
		return a == b;
	return snmp_oid_compare(a, aLength, b, bLength) == 0;
}

// Whether the entry's localized key is masterKey localized to its engine;
// only the entry's length is compared (privacy keys are cut to the cipher's).
bool sameKey(const snmp_session& s, const usmUser& user, const u_char* masterKey, size_t masterLength,
	const u_char* entryKey, size_t entryLength)
{
	if (!entryKey || user.engineIDLen == 0)
		return false;
	u_char localized[SNMP_MAXBUF_SMALL];
	size_t localizedLength = sizeof localized;
	if (generate_kul(s.securityAuthProto, u_int(s.securityAuthProtoLen), user.engineID, user.engineIDLen, masterKey,
			masterLength, localized, &localizedLength) != SNMPERR_SUCCESS)
		return false;
	return entryLength <= localizedLength && std::memcmp(localized, entryKey, entryLength) == 0;
}

bool matches(const snmp_session& s, const usmUser& user)
{
	if (s.securityLevel == SNMP_SEC_LEVEL_NOAUTH)
		return true;  // no key is used
	if (!sameProtocol(user.authProtocol, user.authProtocolLen, s.securityAuthProto, s.securityAuthProtoLen) ||
		!sameKey(s, user, s.securityAuthKey, s.securityAuthKeyLen, user.authKey, user.authKeyLen))
		return false;
	if (s.securityLevel != SNMP_SEC_LEVEL_AUTHPRIV)
		return true;
	return sameProtocol(user.privProtocol, user.privProtocolLen, s.securityPrivProto, s.securityPrivProtoLen) &&
		sameKey(s, user, s.securityPrivKey, s.securityPrivKeyLen, user.privKey, user.privKeyLen);
}

}  // namespace

void forgetOtherUsmKeys(const snmp_session& session)
{
	if (!session.securityName)
		return;
	usmUser* user = usm_get_userList();
	while (user) {
		usmUser* next = user->next;
		if (user->secName && std::strcmp(user->secName, session.securityName) == 0 && !matches(session, *user)) {
			usm_remove_user(user);
			usm_free_user(user);
		}
		user = next;
	}
}

}  // namespace talmord
