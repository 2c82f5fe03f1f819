// Name choice and look-ups of a discovered node.
#include "server/discovery/discover_node.h"

#include "base/convert/address_convertors.h"
#include "server/monitor/device_work.h"

DiscoverNode::~DiscoverNode() = default;

bool asksDns(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameDns;
}

bool asksSnmp(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameSnmp;
}

bool asksNetbios(uint32_t preference)
{
	return preference == kNameDnsSnmpNetbios || preference == kNameSnmpNetbiosDns || preference == kNameNetbios;
}

std::string DiscoverNode::chosenName() const
{
	std::string dns = dnsNames.empty() ? std::string() : dnsNames.front();
	std::vector<const std::string*> order;
	switch (namePreference) {
	case kNameDnsSnmpNetbios:
		order = {&dns, &snmpName, &netbiosName};
		break;
	case kNameSnmpNetbiosDns:
		order = {&snmpName, &netbiosName, &dns};
		break;
	case kNameDns:
		order = {&dns};
		break;
	case kNameSnmp:
		order = {&snmpName};
		break;
	case kNameNetbios:
		order = {&netbiosName};
		break;
	default:
		break;
	}
	for (const std::string* name : order)
		if (!name->empty())
			return *name;
	return ipToText(address);
}

const SnmpInterface* DiscoverNode::interfaceRow(uint32_t ifIndex) const
{
	for (const ref<SnmpInterface>& row : interfaces)
		if (row->ifIndex == ifIndex)
			return row.get();
	return nullptr;
}
