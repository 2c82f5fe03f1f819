// The type numbers the server's maps answer under, which the tests use to
// build maps and address them: in one place, so that every test means the
// same map by the same name.
#pragma once

#include <cstdint>

namespace mapnumbers {

inline constexpr uint32_t kRoot = 1, kServerConfigurations = 3, kTools = 4, kFiles = 5, kVersions = 6, kNotes = 9,
						  kNetMaps = 10, kDiscoverInfos = 11, kProbes = 13, kDeviceTypes = 14, kDevices = 15,
						  kNetworks = 16, kServices = 17, kRemoteActions = 19, kNotifications = 24, kLinks = 31,
						  kAddressLists = 33, kLinkTypes = 34, kDataSources = 41, kCharts = 42, kDeviceGroups = 49,
						  kMibNodes = 53, kMibModules = 54, kFunctions = 57, kSnmpProfiles = 58, kAgents = 60,
						  kSyslogRules = 67, kSnmpTrapRules = 68, kLogEntries = 73, kElements = 74, kChartLines = 75,
						  kAddressListEntrys = 76;

}  // namespace mapnumbers
