// The table description's column lists, and the check of a refresh request.
#include "common/maps/snmp_table_map.h"

#include <cstdio>

#include "platform/courier/errors.h"

namespace {

std::string keyText(uint32_t key)
{
	// The longest text, 0xffffffff, takes 11 bytes with its terminator.
	char text[16];
	std::snprintf(text, sizeof text, "0x%x", key);
	return text;
}

}  // namespace

// Collects each misfit before answering, so one refusal names them all.
zt::message snmpRefreshMisfit(const zt::message& request)
{
	std::vector<std::string> wrong;
	if (request.kind(SNMP_REFRESH_ADDRESS) != zt::FieldKind::Be32 ||
		request.get<zt::Be32>(SNMP_REFRESH_ADDRESS).value == 0)
		wrong.push_back("the device's address (" + keyText(SNMP_REFRESH_ADDRESS) + ", an IPv4 address)");
	// No profile, like 0 or -1, is the configuration's.
	if (request.has(SNMP_REFRESH_PROFILE) && request.kind(SNMP_REFRESH_PROFILE) != zt::FieldKind::U32)
		wrong.push_back("the SNMP profile (" + keyText(SNMP_REFRESH_PROFILE) + ", a u32)");
	// An absent agent passes, like an absent profile; only a wrong kind is refused.
	if (request.has(SNMP_REFRESH_AGENT) && request.kind(SNMP_REFRESH_AGENT) != zt::FieldKind::U32)
		wrong.push_back("the agent (" + keyText(SNMP_REFRESH_AGENT) + ", a u32)");
	if (wrong.empty())
		return {};
	std::string text = "refresh needs ";
	// Joins one item as "a", two as "a and b" and three as "a, b and c".
	for (size_t i = 0; i < wrong.size(); ++i)
		text += (i == 0 ? "" : i + 1 == wrong.size() ? " and " : ", ") + wrong[i];
	return zt::errorMsg(zt::ERR_BAD_ARGUMENT, text);
}

SnmpTableDesc::~SnmpTableDesc() = default;

void SnmpTableDesc::addColumn(uint32_t column, uint32_t kind, const std::string& field)
{
	// The refresher finds a column by walking them in this order.
	WDX_ASSERT(columns_.empty() || columns_.back().column < column);
	// The assertion above is strict, so a repeated column number fails as well as a lower one.
	columns_.push_back(SnmpColumn{column, kind, field, kNoFixedLength});
}

void SnmpTableDesc::addIndexPart(uint32_t kind, const std::string& field, uint32_t fixedLength)
{
	// The 1 is only a placeholder; the position in the list tells index parts apart.
	indexParts_.push_back(SnmpColumn{1, kind, field, fixedLength});
}

// The result points into columns_, so a later addColumn may invalidate it.
const SnmpColumn* SnmpTableDesc::column(uint32_t number) const
{
	for (const SnmpColumn& c : columns_)
		if (c.column == number)
			return &c;
	return nullptr;
}
