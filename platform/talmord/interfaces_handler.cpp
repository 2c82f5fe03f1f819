// The interface rows from the files of /sys/class/net/<name>/.
#include "platform/talmord/interfaces_handler.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/bedrock/hex.h"
#include "platform/courier/errors.h"
#include "platform/courier/paging.h"

namespace talmord {

namespace {

constexpr unsigned kIffUp = 0x1;

// The first line of a small kernel file, nullopt when it cannot be read (a
// link without carrier refuses to say, for one).
std::optional<std::string> firstLine(const std::string& path)
{
	std::ifstream in(path);
	std::string line;
	if (!std::getline(in, line))
		return std::nullopt;
	return line;
}

// A number the kernel writes in decimal, or in hex after "0x"; 0 when absent.
uint64_t numberIn(const std::string& path)
{
	auto line = firstLine(path);
	if (!line || line->empty())
		return 0;
	return std::strtoull(line->c_str(), nullptr, 0);
}

// "aa:bb:cc:dd:ee:ff" (of any length) as its bytes; empty when it does not read.
std::string hardwareAddress(const std::string& path)
{
	auto line = firstLine(path);
	std::string digits;
	for (char c : line.value_or(""))
		if (c != ':')
			digits += c;
	std::string bytes;
	if (!zt::readHex(digits, bytes))
		return {};
	return bytes;
}

zt::message interfaceRow(const std::string& dir, const std::string& name, uint32_t index)
{
	std::string base = dir + "/" + name + "/";
	std::string stats = base + "statistics/";
	zt::message row;
	row.insert(zt::OBJ_ID, index);
	row.insert(zt::OBJ_NAME, name);
	row.insert(kIfName, name);
	row.insert(kIfType, uint32_t(numberIn(base + "type")));
	row.insert(kIfMtu, uint32_t(numberIn(base + "mtu")));
	row.insert(kIfRunning, firstLine(base + "carrier").value_or("0") == "1");
	row.insert(kIfDisabled, (numberIn(base + "flags") & kIffUp) == 0);
	row.insert(kIfHardware, zt::Raw{hardwareAddress(base + "address")});
	struct Counter {
		uint32_t key;
		const char* file;
		bool wide;  // u64, else the low 32 bits as u32
	};
	static const Counter counters[] = {
		{kIfInOctets, "rx_bytes", true},
		{kIfOutOctets, "tx_bytes", true},
		{kIfInPackets, "rx_packets", true},
		{kIfOutPackets, "tx_packets", true},
		{kIfInDiscards, "rx_dropped", false},
		{kIfOutDiscards, "tx_dropped", false},
		{kIfInErrors, "rx_errors", false},
		{kIfOutErrors, "tx_errors", false},
	};
	for (const Counter& c : counters) {
		uint64_t value = numberIn(stats + c.file);
		if (c.wide)
			row.insert(c.key, value);
		else
			row.insert(c.key, uint32_t(value));
	}
	return row;
}

}  // namespace

std::map<uint32_t, zt::message> hostInterfaces(const std::string& sysNetDir)
{
	std::map<uint32_t, zt::message> rows;
	DIR* folder = ::opendir(sysNetDir.c_str());
	if (!folder)
		return rows;
	while (const dirent* e = ::readdir(folder)) {
		std::string name = e->d_name;
		if (name == "." || name == "..")
			continue;
		// The index is the row's id, as addresses ([20, 1] key 5) and MAC
		// table items ([20, 8] key 3) name their interface by it.
		uint64_t index = numberIn(sysNetDir + "/" + name + "/ifindex");
		if (index == 0 || index >= zt::BADID)
			continue;
		rows[uint32_t(index)] = interfaceRow(sysNetDir, name, uint32_t(index));
	}
	::closedir(folder);
	return rows;
}

zt::message InterfacesHandler::cmdGetAll(const zt::message&, uint32_t start, uint32_t count)
{
	return zt::getAllPage(hostInterfaces(sysNetDir_), start, count);
}

zt::message InterfacesHandler::cmdGetObj(const zt::message&, uint32_t id)
{
	auto rows = hostInterfaces(sysNetDir_);
	auto it = rows.find(id);
	return it == rows.end() ? zt::errorMsg(zt::ERR_NOT_FOUND, "") : it->second;
}

uint32_t InterfacesHandler::objectCount() { return uint32_t(hostInterfaces(sysNetDir_).size()); }

}  // namespace talmord
