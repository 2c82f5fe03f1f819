// net-snmp's process-wide start-up, done once before the first session.
#pragma once

namespace talmord {

// Starts the library for client use: no configuration files read, no MIBs
// loaded (OIDs travel as numbers), its persistent files kept in a folder
// under the platform root instead of ~/.snmp or /var/lib/snmp, and its log
// lines sent to the process's log. Safe to call from any thread, any
// number of times; the work happens once.
void initSnmpLibrary();

}  // namespace talmord
