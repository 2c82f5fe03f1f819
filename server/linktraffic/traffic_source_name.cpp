// Naming a link's traffic sources.
#include "server/linktraffic/traffic_source_name.h"

// Builds the name from pieces that each bring their own trailing blank, so a missing interface or
// device leaves no gap.
std::string trafficSourceName(const std::string& text, const std::optional<std::string>& interfaceName,
	const std::optional<std::string>& deviceName, bool transmit)
{
	std::string name;
	if (!text.empty())
		name = text + " ";
	else if (interfaceName)
		name = *interfaceName + " ";
	if (deviceName)
		name += "@ " + *deviceName + " ";
	return name + (transmit ? "tx" : "rx");
}
