// The script functions of the library: texts of the language that turn host-resources
// and system MIB values, the maker's wireless MIB and Device variables into the
// texts of default labels and tooltips. Line breaks inside them are CR LF.
#include "server/calc/builtins.h"

const std::vector<ScriptFunction>& scriptFunctions()
{
	static const std::vector<ScriptFunction> rows = {
		{"cpu_usage_available",
			"array_size(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrDevice.hrProcessorTable.hrProcessorEntry.hrProcessorLoad\")\r\n"
			")\r\n"},
		{"cpu_usage",
			"round(average(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrDevice.hrProcessorTable.hrProcessorEntry.hrProcessorLoad\")\r\n"
			"))\r\n"},
		{"cpu_mem_disk",
			"concatenate(\r\n"
			"if(cpu_usage_available(), concatenate(\"cpu: \", cpu_usage(), \"% \"), \"\"),\r\n"
			"if(mem_usage() > 0, concatenate(\"mem: \", round(mem_usage()), \"% \"), \"\"),\r\n"
			"if(virtual_mem_usage() > 0, concatenate(\"virt: \", round(virtual_mem_usage()), \"% \"), \"\"),\r\n"
			"if(hdd_usage() > 0, concatenate(\"disk: \", round(hdd_usage()), \"% \"), \"\")\r\n"
			")\r\n"},
		{"device_performance",
			"if(\r\n"
			"string_size(cpu_mem_disk()) > 0,\r\n"
			"\r\n"
			"concatenate(cpu_mem_disk(), \"\r\n"
			"\"),\r\n"
			"\r\n"
			"\"\"\r\n"
			")\r\n"},
		{"hdd_size",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageSize.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageFixedDisk\"\r\n"
			"))))\r\n"},
		{"hdd_usage",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageUsed.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageFixedDisk\"\r\n"
			"))))\r\n"
			"\r\n"
			"* 100 / hdd_size()\r\n"},
		{"mem_size",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageSize.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageRam\"\r\n"
			"))))\r\n"},
		{"mem_usage",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageUsed.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageRam\"\r\n"
			"))))\r\n"
			"\r\n"
			"* 100 / mem_size()\r\n"},
		{"virtual_mem_size",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageSize.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageVirtualMemory\"\r\n"
			"))))\r\n"},
		{"virtual_mem_usage",
			"oid(concatenate(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageUsed.\",\r\n"
			"array_element(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageIndex\", 600),\r\n"
			"array_find(\r\n"
			"oid_column(\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTable.hrStorageEntry.hrStorageType\", 600),\r\n"
			"\"iso.org.dod.internet.mgmt.mib-2.host.hrStorage.hrStorageTypes.hrStorageVirtualMemory\"\r\n"
			"))))\r\n"
			"\r\n"
			"* 100 / virtual_mem_size()\r\n"},
		{"snmp_wireless_link_info",
			"if (\r\n"
			"string_size(\r\n"
			"oid(\r\n"
			"concatenate(\r\n"
			"\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatSsid.\",\r\n"
			"link_index()\r\n"
			"), 300, 600)),\r\n"
			"\r\n"
			"concatenate(\r\n"
			"oid(concatenate(\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatSsid.\",link_index()), 300, 600),\r\n"
			"\" (\",\r\n"
			"oid(concatenate(\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatFreq.\",link_index()), 60),\r\n"
			"\") \",\r\n"
			"\r\n"
			"oid(concatenate(\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatStrength.\",link_index())),\r\n"
			"\"\r\n"
			"\"\r\n"
			")\r\n"
			",\r\n"
			"\"\"\r\n"
			")\r\n"},
		{"snmp_wireless_link_rx_rate",
			"if (\r\n"
			"string_size(\r\n"
			"oid(\r\n"
			"concatenate(\r\n"
			"\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatSsid.\",\r\n"
			"link_index()\r\n"
			"), 300, 600)),\r\n"
			"\r\n"
			"concatenate(\" (\",\r\n"
			"bitrate(oid(concatenate(\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatRxRate.\",link_index()))),\r\n"
			"\")\"\r\n"
			")\r\n"
			",\r\n"
			"\"\"\r\n"
			")\r\n"},
		{"snmp_wireless_link_tx_rate",
			"if (\r\n"
			"string_size(\r\n"
			"oid(\r\n"
			"concatenate(\r\n"
			"\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatSsid.\",\r\n"
			"link_index()\r\n"
			"), 300, 600)),\r\n"
			"\r\n"
			"concatenate(\" (\",\r\n"
			"bitrate(oid(concatenate(\"iso.org.dod.internet.private.enterprises.brenvik.brenvikExperimentalModule.bvXTalmor.bvxtWireless.bvxtWlStatTable.bvxtWlStatEntry.bvxtWlStatTxRate.\",link_index()))),\r\n"
			"\")\"\r\n"
			")\r\n"
			",\r\n"
			"\"\"\r\n"
			")\r\n"},
		{"snmp_uptime",
			"if (string_size(oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysUpTime.0\")), concatenate(\"Uptime: \", oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysUpTime.0\"), \"\r\n"
			"\"), \"\")"},
		{"snmp_description",
			"if (string_size(oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0\")), concatenate(\"Description: \", oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysDescr.0\"), \"\r\n"
			"\"), \"\")"},
		{"snmp_contact",
			"if (string_size(oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysContact.0\")), concatenate(\"Contact: \", oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysContact.0\"), \"\r\n"
			"\"), \"\")"},
		{"snmp_name",
			"if (string_size(oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysName.0\")), concatenate(\"System Name: \", oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysName.0\"), \"\r\n"
			"\"), \"\")"},
		{"snmp_location",
			"if (string_size(oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysLocation.0\")), concatenate(\"Location: \", oid(\"iso.org.dod.internet.mgmt.mib-2.system.sysLocation.0\"), \"\r\n"
			"\"), \"\")"},
		{"tal_info",
			"if (device_property(\"Tal\"), concatenate(\"Talmor: \", device_property(\"TalVersion\"), \" (\", device_property(\"TalArchitecture\"), \") \", device_property(\"TalPackagesCommaList\"), \"\r\n"
			"\"), \"\")"},
		{"services_info",
			"if (device_property(\"ServicesCount\"), concatenate(\"Services (\", device_property(\"ServicesCount\"), \"):\r\n"
			"\",if (device_property(\"ServicesUpCount\"), concatenate(\"Up: \", device_property(\"ServicesUp\"), \"\r\n"
			"\"), \"\"), if (device_property(\"ServicesUnstableCount\"), concatenate(\"Unstable: \", device_property(\"ServicesUnstable\"), \"\r\n"
			"\"), \"\"), if (device_property(\"ServicesDownCount\"), concatenate(\"Down: \", device_property(\"ServicesDown\"), \"\r\n"
			"\"), \"\"), if (device_property(\"ServicesAckedCount\"), concatenate(\"Acked: \", device_property(\"ServicesAcked\"), \"\r\n"
			"\"), \"\"), if (device_property(\"ServicesUnknownCount\"), concatenate(\"Unknown: \", device_property(\"ServicesUnknown\"), \"\r\n"
			"\"), \"\")), \"\")"},
	};
	return rows;
}
