// The table description's column lists.
#include "common/maps/snmp_table_map.h"

SnmpTableDesc::~SnmpTableDesc() = default;

void SnmpTableDesc::addColumn(uint32_t column, uint32_t kind, const std::string& field)
{
	// The refresher finds a column by walking them in this order.
	WDX_ASSERT(columns_.empty() || columns_.back().column < column);
	columns_.push_back(SnmpColumn{column, kind, field, kNoFixedLength});
}

void SnmpTableDesc::addIndexPart(uint32_t kind, const std::string& field, uint32_t fixedLength)
{
	indexParts_.push_back(SnmpColumn{1, kind, field, fixedLength});
}

const SnmpColumn* SnmpTableDesc::column(uint32_t number) const
{
	for (const SnmpColumn& c : columns_)
		if (c.column == number)
			return &c;
	return nullptr;
}
