// The type numbers of the server's maps that the tests address directly, in
// one place so that every test means the same map by the same name.
#pragma once

#include <cstdint>

namespace mapnumbers {

inline constexpr uint32_t kRoot = 1, kConfigurations = 3, kTools = 4, kFiles = 5, kNotes = 9, kNetMaps = 10,
						  kDiscoverInfos = 11, kProbes = 13, kDeviceTypes = 14, kDevices = 15, kNetworks = 16,
						  kServices = 17, kRemoteActions = 19, kNotifications = 24, kLinks = 31, kLinkTypes = 34,
						  kDataSources = 41, kCharts = 42, kSnmpProfiles = 58, kSyslogRules = 67, kLogEntries = 73,
						  kElements = 74, kChartLines = 75;

}  // namespace mapnumbers
