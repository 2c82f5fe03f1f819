// Parameter binding of the row objects.
#include "server/db/db_objects.h"

#include <cfloat>
#include <cmath>

#include "base/object/check.h"
#include "server/db/db_transaction.h"

void MessageDBObject::bind(DBTransactionParams& params) const
{
	DBTransaction::bindInt64(params, 1, objectId);
	WDX_ASSERT(flattened.size() <= MAX_MSG_LEN);
	DBTransaction::bindBlob(params, flattened.data(), static_cast<uint32_t>(flattened.size()));
}

void OutageRow::bind(DBTransactionParams& params) const
{
	const uint32_t values[] = {serviceID, deviceID, mapID, time, status, duration};
	for (uint8_t i = 0; i < 6; ++i)
		DBTransaction::bindInt64(params, static_cast<uint8_t>(i + 1), values[i]);
}

void ChartValueRow::bind(DBTransactionParams& params) const
{
	DBTransaction::bindInt64(params, 1, static_cast<int64_t>(key));
	if (value == DBL_MAX)
		DBTransaction::bindNull(params, 2);
	else if (value != std::round(value))
		DBTransaction::bindDouble(params, 2, value);
	else
		DBTransaction::bindInt64(params, 2, static_cast<int64_t>(value));
}
