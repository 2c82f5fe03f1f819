// The library keeps global state (USM users, engine times, its log), so it is
// started once; talmord's sessions all live on the SNMP service's thread.
#include "platform/talmord/snmp_library.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"

namespace talmord {

namespace {

// The start-up itself complains about every MIB it does not find; those
// lines say nothing about SNMP traffic and are dropped.
std::atomic<bool> starting{true};

int forwardLogLine(int, int, void* line, void*)
{
	auto* entry = static_cast<snmp_log_message*>(line);
	if (starting || !entry || !entry->msg)
		return 1;
	std::string_view text = zt::withoutLineEnd(entry->msg);
	if (!text.empty())
		zt::logInfo({}, "snmp: " + std::string(text));
	return 1;
}

void start()
{
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
	netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
	// Some parts (the certificate index) still make their folder at start.
	static const std::string persistent = zt::platformPath("/ram/snmp");
	netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, persistent.c_str());
	netsnmp_set_mib_directory("/dev/null");
	snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, forwardLogLine, nullptr);
	snmp_enable_calllog();
	init_snmp("talmord");
	starting = false;
}

}  // namespace

void initSnmpLibrary()
{
	static std::once_flag once;
	std::call_once(once, start);
}

}  // namespace talmord
