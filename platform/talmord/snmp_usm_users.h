// net-snmp keeps version 3 users in one list for the whole process, by
// engine and user name, and a new session reuses the entry it finds there
// with that entry's keys. Without care, a profile with a wrong password
// would succeed after a right one had been used (and the other way round).
#pragma once

struct snmp_session;

namespace talmord {

// Removes the users named as in session whose protocols or keys differ from
// the session's, so that the session's own keys are the ones used. Users
// with the same keys stay: requests already under way go on using them.
void forgetOtherUsmKeys(const snmp_session& session);

}  // namespace talmord
