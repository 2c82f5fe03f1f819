// The configuration file of a stand-in router (talmord --router FILE): where
// its management port listens, the account that may log in, and the data its
// services show. One setting per line, "name value"; "#" starts a comment.
//
//   address 127.0.0.2        management port address (loopback only)
//   port 8291
//   user admin
//   password secret
//   version 7.1              identity [24, 2]: version text, architecture, board
//   arch mipsle
//   board RB-standin
//   packages-at 21           package list at [24, 23] (default) or at [21]
//   package talmor-mipsle    a package; "package wireless 0" names its bundle
//   object queue-1           an object of the object list [60, 1]
//   value router-name        the name in the values [60, 2]
//   lease 10.0.0.7 02:00:00:00:00:07   a DHCP lease [23, 1]: address and MAC address
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kitbag/address.h"

namespace talmord {

struct RouterPackage {
	std::string name;
	uint32_t bundle = 0;  // 1..0xfffffffe: inside that bundle; 0 or 0xffffffff: top level
};

struct RouterLease {
	zt::IPv4 address;
	zt::MacAddress mac;
};

struct RouterConfig {
	zt::IPv4 address = zt::IPv4::fromHost(0x7f000002);
	uint16_t port = 8291;
	std::string user = "admin";
	std::string password;
	std::string version = "7.0";
	std::string arch;  // empty: the host's
	std::string board = "standin";
	bool packagesAtOldPath = false;  // [21] instead of [24, 23]
	std::vector<RouterPackage> packages;
	std::vector<std::string> objects;
	std::string valueName = "router";
	std::vector<RouterLease> leases;
};

// A configuration is a few dozen lines; a file far larger is not one.
constexpr size_t kMaxRouterConfigBytes = 1u << 20;

// The file's settings over the defaults; nullopt with *error naming the line
// that does not read, or why the file was not read: it must be a plain file
// (no link at its last part, never waited on) of at most kMaxRouterConfigBytes.
std::optional<RouterConfig> readRouterConfig(const std::string& path, std::string* error);
std::optional<RouterConfig> parseRouterConfig(const std::string& text, std::string* error);

}  // namespace talmord
