// The script functions of the library: texts of the language that turn host-resources
// and system MIB values, the maker's wireless MIB and Device variables into the
// texts of default labels and tooltips. Line breaks inside them are CR LF.
//
// OIDs are written in numbers: a name needs its MIB module loaded, and a name
// that does not resolve reads as "invalid oid", which a label would show as
// if the device had said it. Each row gives the empty text for data the
// device does not have (no agent, no such table, no such storage entry).
#include "server/calc/builtins.h"

#include "common/maps/snmp_table_map.h"

namespace {

const std::string kStorageTable = "1.3.6.1.2.1.25.2.3.1.";  // hrStorageEntry
const std::string kStorageTypes = "1.3.6.1.2.1.25.2.1.";    // hrStorageTypes
constexpr int kStorageIndex = 1, kStorageType = 2, kStorageSize = 5, kStorageUsed = 6;
constexpr int kRam = 2, kVirtualMemory = 3, kFixedDisk = 4;

// The position of the first storage entry of the type among the entries, -1
// for none. Types are compared in numbers (raw), whatever MIBs are loaded.
std::string storagePosition(int type)
{
	return "array_find(\r\n"
		   "oid_column_raw(\"" +
		kStorageTable + std::to_string(kStorageType) +
		"\", 600),\r\n"
		"\"" +
		kStorageTypes + std::to_string(type) + "\"\r\n)";
}

// The column of the first storage entry of the type; the empty text when the
// device has none.
std::string storageValue(int type, int column)
{
	return "if(" + storagePosition(type) +
		" < 0, \"\",\r\n"
		"oid(concatenate(\"" +
		kStorageTable + std::to_string(column) +
		".\",\r\n"
		"array_element(\r\n"
		"oid_column_raw(\"" +
		kStorageTable + std::to_string(kStorageIndex) + "\", 600),\r\n" + storagePosition(type) + "))))\r\n";
}

// Used × 100 / size of that entry; the empty text when it has no size.
std::string storageUsage(int type, const char* sizeFunction)
{
	return std::string("if(") + sizeFunction + "() > 0,\r\n" + storageValue(type, kStorageUsed) + "* 100 / " +
		sizeFunction + "(),\r\n\"\")\r\n";
}

// A column of the maker's wireless statistics row of the context link's
// master interface.
std::string wirelessColumn(int column)
{
	return "\"1.3.6.1.4.1." + std::to_string(kMakerEnterpriseNumber) + ".1.1.1.1.1." + std::to_string(column) + ".\"";
}
constexpr int kWlTxRate = 2, kWlRxRate = 3, kWlStrength = 4, kWlSsid = 5, kWlFreq = 7;

// The condition of the wireless rows: the interface has an SSID.
std::string hasSsid()
{
	return "string_size(\r\n"
		   "oid(\r\n"
		   "concatenate(\r\n" +
		wirelessColumn(kWlSsid) +
		",\r\n"
		"link_index()\r\n"
		"), 300, 600))";
}

std::string wirelessRate(int column)
{
	return "if (\r\n" + hasSsid() +
		",\r\n"
		"\r\n"
		"concatenate(\" (\",\r\n"
		"bitrate(oid(concatenate(" +
		wirelessColumn(column) +
		",link_index()))),\r\n"
		"\")\"\r\n"
		")\r\n"
		",\r\n"
		"\"\"\r\n"
		")\r\n";
}

// A labelled line of a system group value (1.3.6.1.2.1.1.<n>.0), or the empty text.
std::string systemLine(const char* label, int n)
{
	const std::string read = "oid(\"1.3.6.1.2.1.1." + std::to_string(n) + ".0\")";
	return "if (string_size(" + read + "), concatenate(\"" + label + "\", " + read + ", \"\r\n\"), \"\")";
}

const std::string kProcessorLoads = "oid_column(\"1.3.6.1.2.1.25.3.3.1.2\")";  // hrProcessorLoad

}  // namespace

const std::vector<ScriptFunction>& scriptFunctions()
{
	static const std::vector<ScriptFunction> rows = {
		{"cpu_usage_available", "array_size(\r\n" + kProcessorLoads + "\r\n)\r\n"},
		{"cpu_usage", "if(cpu_usage_available(),\r\nround(average(\r\n" + kProcessorLoads + "\r\n)),\r\n\"\")\r\n"},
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
		{"hdd_size", storageValue(kFixedDisk, kStorageSize)},
		{"hdd_usage", storageUsage(kFixedDisk, "hdd_size")},
		{"mem_size", storageValue(kRam, kStorageSize)},
		{"mem_usage", storageUsage(kRam, "mem_size")},
		{"virtual_mem_size", storageValue(kVirtualMemory, kStorageSize)},
		{"virtual_mem_usage", storageUsage(kVirtualMemory, "virtual_mem_size")},
		{"snmp_wireless_link_info",
			"if (\r\n" + hasSsid() +
				",\r\n"
				"\r\n"
				"concatenate(\r\n"
				"oid(concatenate(" +
				wirelessColumn(kWlSsid) +
				",link_index()), 300, 600),\r\n"
				"\" (\",\r\n"
				"oid(concatenate(" +
				wirelessColumn(kWlFreq) +
				",link_index()), 60),\r\n"
				"\") \",\r\n"
				"\r\n"
				"oid(concatenate(" +
				wirelessColumn(kWlStrength) +
				",link_index())),\r\n"
				"\"\r\n"
				"\"\r\n"
				")\r\n"
				",\r\n"
				"\"\"\r\n"
				")\r\n"},
		{"snmp_wireless_link_rx_rate", wirelessRate(kWlRxRate)},
		{"snmp_wireless_link_tx_rate", wirelessRate(kWlTxRate)},
		{"snmp_uptime", systemLine("Uptime: ", 3)},
		{"snmp_description", systemLine("Description: ", 1)},
		{"snmp_contact", systemLine("Contact: ", 4)},
		{"snmp_name", systemLine("System Name: ", 5)},
		{"snmp_location", systemLine("Location: ", 6)},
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
