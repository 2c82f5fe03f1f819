/*
 * Turns the text of a router configuration into a RouterConfig. readRouterConfig fetches the file
 * within its size limit and passes the text to parseRouterConfig, which starts from the struct's
 * defaults and gives each setting line to applySetting. Single settings overwrite, so the last one
 * wins, while packages, objects and leases add up in file order. The first line that does not read
 * ends the parse, and no half-filled configuration is returned.
 */
#include "platform/talmord/router_config.h"

#include <sstream>

#include "platform/kitbag/plain_file.h"

namespace talmord {

namespace {

// Takes decimal digits only, so signs and blanks fail. Ten digits at most keep std::stoull from
// overflowing and throwing; 4294967296 still converts and is then refused by a maximum of
// 0xffffffff.
bool readNumber(const std::string& text, uint64_t max, uint64_t* value)
{
	if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	*value = std::stoull(text);
	return *value <= max;
}

// Applies one "name value" line; "" when it reads, else why not.
std::string applySetting(RouterConfig& config, const std::string& name, const std::string& value)
{
	uint64_t number = 0;
	if (name == "address") {
		std::optional<zt::IPv4> address = zt::IPv4::parse(value);
		if (!address || (address->host() >> 24) != 127)
			return "not a loopback address";
		config.address = *address;
	} else if (name == "port") {
		if (!readNumber(value, 0xffff, &number) || number == 0)
			return "not a port";
		config.port = uint16_t(number);
	} else if (name == "user") {
		config.user = value;
	} else if (name == "password") {
		config.password = value;
	} else if (name == "version") {
		config.version = value;
	} else if (name == "arch") {
		config.arch = value;
	} else if (name == "board") {
		config.board = value;
	} else if (name == "packages-at") {
		if (value != "21" && value != "24,23")
			return "packages are at 24,23 or at 21";
		config.packagesAtOldPath = value == "21";
	} else if (name == "package") {
		RouterPackage package;
		std::istringstream words(value);
		std::string bundle;
		words >> package.name >> bundle;
		// A missing bundle is allowed and becomes 0, the top level; one that is given must be a
		// number.
		if (package.name.empty() || (!bundle.empty() && !readNumber(bundle, 0xffffffff, &number)))
			return "package NAME [BUNDLE]";
		package.bundle = bundle.empty() ? 0 : uint32_t(number);
		config.packages.push_back(package);
	} else if (name == "object") {
		config.objects.push_back(value);
	} else if (name == "value") {
		config.valueName = value;
	} else if (name == "lease") {
		std::istringstream words(value);
		std::string address, mac, more;
		// The third word is read only to refuse a line that has more than an address and a MAC
		// address.
		words >> address >> mac >> more;
		std::optional<zt::IPv4> ip = zt::IPv4::parse(address);
		std::optional<zt::MacAddress> hardware = zt::MacAddress::parse(mac);
		if (!ip || !hardware || !more.empty())
			return "lease ADDRESS MAC";
		config.leases.push_back({*ip, *hardware});
	} else {
		return "unknown setting";
	}
	return "";
}

}  // namespace

std::optional<RouterConfig> parseRouterConfig(const std::string& text, std::string* error)
{
	RouterConfig config;
	std::istringstream in(text);
	std::string line;
	for (int number = 1; std::getline(in, line); number++) {
		size_t start = line.find_first_not_of(" \t\r");
		// Only a "#" that is the first visible character makes a comment, so a password may
		// contain one.
		if (start == std::string::npos || line[start] == '#')
			continue;
		// With trailing blanks cut, a gap is always followed by a visible character, so the search
		// for the value below cannot come up empty. "user  a b" gives the name "user" and the
		// value "a b".
		line = line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
		size_t gap = line.find_first_of(" \t");
		std::string name = line.substr(0, gap);
		std::string value;
		if (gap != std::string::npos)
			value = line.substr(line.find_first_not_of(" \t", gap));
		std::string why = applySetting(config, name, value);
		if (!why.empty()) {
			*error = "line " + std::to_string(number) + " (" + name + "): " + why;
			return std::nullopt;
		}
	}
	return config;
}

std::optional<RouterConfig> readRouterConfig(const std::string& path, std::string* error)
{
	std::string text, why;
	if (!zt::readPlainFile(path, kMaxRouterConfigBytes, text, &why)) {
		*error = "cannot read " + path + ": " + why;
		return std::nullopt;
	}
	std::optional<RouterConfig> config = parseRouterConfig(text, error);
	if (!config)
		*error = path + ": " + *error;
	return config;
}

}  // namespace talmord
