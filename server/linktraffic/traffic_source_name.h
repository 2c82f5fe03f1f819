// The names of a link's two traffic Data Sources, such as "ether1 @ core tx".
#pragma once

#include <optional>
#include <string>

// text and a blank when text is given; else the interface's name and a blank
// (nothing when the interface is not known); then "@ ", the master device's
// name and a blank when there is a master device; then "tx" or "rx".
std::string trafficSourceName(const std::string& text, const std::optional<std::string>& interfaceName,
	const std::optional<std::string>& deviceName, bool transmit);
