// The bus paths of the server's maps and the object commands, as the
// black-box tests give them to ztc.
#pragma once

namespace wardex::test {

// The tests hand these strings to ztc unchanged as its first argument, so the map at "103,15" is
// asked by way of kDevices. Tests that speak to the bus through a BusPeer write the same path as
// numbers, {103, 54} for kMibModules, so a renumbered map has to be changed in both places.
constexpr const char* kRoot = "103,1";
constexpr const char* kConfig = "103,3";
constexpr const char* kTools = "103,4";
constexpr const char* kFiles = "103,5";
constexpr const char* kVersions = "103,6";
constexpr const char* kNetMaps = "103,10";
constexpr const char* kProbes = "103,13";
constexpr const char* kDeviceTypes = "103,14";
constexpr const char* kDevices = "103,15";
constexpr const char* kNetworks = "103,16";
constexpr const char* kServices = "103,17";
constexpr const char* kNotifications = "103,24";
constexpr const char* kSnmpInterfaces = "103,27";
constexpr const char* kLinks = "103,31";
constexpr const char* kLinkTypes = "103,34";
constexpr const char* kDataSources = "103,41";
constexpr const char* kMibModules = "103,54";
constexpr const char* kFunctions = "103,57";
constexpr const char* kSnmpProfiles = "103,58";
constexpr const char* kMacMappings = "103,62";
constexpr const char* kSyslogRules = "103,67";
constexpr const char* kLogEntries = "103,73";
constexpr const char* kElements = "103,74";

// These follow --cmd in the fixture's add, get and set; its command() passes decimal text there
// instead.
constexpr const char* kAddCommand = "0xfe0005";
constexpr const char* kGetCommand = "0xfe0002";
constexpr const char* kSetCommand = "0xfe0003";

}  // namespace wardex::test
