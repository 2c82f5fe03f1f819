// Parameter binding of the row objects.
#include "server/db/db_objects.h"

#include <cfloat>
#include <cmath>

#include "base/object/check.h"
#include "server/db/db_transaction.h"

// The id goes to ?1 here, while bindBlob takes no index because it writes ?2 itself.
void MessageDBObject::bind(DBTransactionParams& params) const
{
	DBTransaction::bindInt64(params, 1, objectId);
	WDX_ASSERT(flattened.size() <= MAX_MSG_LEN);
	DBTransaction::bindBlob(params, flattened.data(), static_cast<uint32_t>(flattened.size()));
}

namespace {

constexpr size_t kOldNameMax = 0xff;
constexpr size_t kOldValueMax = 0xffff;
constexpr size_t kOldRecordOverhead = 3;  // the name's length byte, the value's two

}  // namespace

bool OldMessageDBObject::assign(uint32_t id, const Fields& fields, std::string& error)
{
	// Both limits are checked before any member changes, so a refused row leaves the earlier id
	// and records in place. A field "ab" with a 5-byte value adds 2 + 5 + 3 = 10 bytes to the
	// total.
	size_t total = 0;
	for (const auto& [name, value] : fields) {
		if (name.size() > kOldNameMax) {
			error = "old row " + std::to_string(id) + ": field name of " + std::to_string(name.size()) +
				" bytes, at most " + std::to_string(kOldNameMax);
			return false;
		}
		total += name.size() + value.size() + kOldRecordOverhead;
	}
	if (total > MAX_MSG_LEN) {
		error = "old row " + std::to_string(id) + " too large: " + std::to_string(total) + " bytes, at most " +
			std::to_string(MAX_MSG_LEN);
		return false;
	}
	objectId_ = id;
	records_.clear();
	records_.reserve(total);
	// std::map walks its names in byte order, the order the form asks for.
	for (const auto& [name, value] : fields)
		records_ += oldRecord(name, value);
	return true;
}

void OldMessageDBObject::bind(DBTransactionParams& params) const
{
	DBTransaction::bindInt64(params, 1, objectId_);
	DBTransaction::bindBlob(params, records_.data(), static_cast<uint32_t>(records_.size()));
}

// A name "id" with a 300-byte value gives 02, "id", 01 2C, then the value: 305 bytes. The
// assertion keeps both lengths within their one and two bytes, since the casts would silently cut
// a larger one.
std::string oldRecord(std::string_view name, std::string_view value)
{
	WDX_ASSERT(name.size() <= kOldNameMax && value.size() <= kOldValueMax);
	std::string out;
	out.reserve(name.size() + value.size() + kOldRecordOverhead);
	out.push_back(static_cast<char>(name.size()));
	out += name;
	out.push_back(static_cast<char>((value.size() >> 8) & 0xff));
	out.push_back(static_cast<char>(value.size() & 0xff));
	out += value;
	return out;
}

void OutageRow::bind(DBTransactionParams& params) const
{
	// The array order fixes the parameter numbers: serviceID lands in ?1, duration in ?6.
	const uint32_t values[] = {serviceID, deviceID, mapID, time, status, duration};
	for (uint8_t i = 0; i < 6; ++i)
		DBTransaction::bindInt64(params, static_cast<uint8_t>(i + 1), values[i]);
}

void ChartValueRow::bind(DBTransactionParams& params) const
{
	DBTransaction::bindInt64(params, 1, static_cast<int64_t>(key));
	// DBL_MAX must be tested first: it is itself integral, so it would otherwise reach the integer
	// branch. After that, 2.5 is bound as a double and 3.0 as the integer 3.
	if (value == DBL_MAX)
		DBTransaction::bindNull(params, 2);
	else if (value != std::round(value))
		DBTransaction::bindDouble(params, 2, value);
	else
		DBTransaction::bindInt64(params, 2, static_cast<int64_t>(value));
}
