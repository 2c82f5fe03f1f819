// Row objects: the rows the server writes bind their own parameters into a
// transaction program (bind). The outage and chart value rows have one packed
// form each, the big-endian bus form next to their history tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/object/base_object.h"
#include "common/msgmap/row_store.h"
#include "platform/courier/message.h"
#include "server/db/program.h"

// The largest object row blob: the row length is a 16-bit field in older
// databases and backups.
constexpr size_t MAX_MSG_LEN = kMaxRowBytes;

class DBObject : public BaseObject {
public:
	DBObject() : BaseObject(BADID, std::string()) {}
	// Appends the row's parameters to a program; default: none.
	virtual void bind(DBTransactionParams& params) const { (void)params; }
	// Bytes pack() writes; default 0 (the row is not packed).
	virtual uint32_t packedSize() const { return 0; }
	// Writes the row into dest; the bytes written, 0 when it does not fit.
	virtual uint32_t pack(uint8_t* dest, uint32_t room) const
	{
		(void)dest;
		(void)room;
		return 0;
	}
};

// One row of objs: ?1 the object id, ?2 the flattened message.
class MessageDBObject : public DBObject {
public:
	void bind(DBTransactionParams& params) const override;
	// Drops the blob (one object is reused for every row).
	void clear() { flattened.clear(); }

	uint32_t objectId = 0;
	std::string flattened;
};

// One row of objs as files of schema version 1 hold it, the form the
// migration reads: ?1 the object id, ?2 the fields as records (name length in
// one byte, the name, value length in two bytes big-endian, the value), in
// name order.
class OldMessageDBObject : public DBObject {
public:
	// Field name -> the value in its byte form (ObjectProperty::toBytes).
	using Fields = std::map<std::string, std::string>;

	// Takes a row. A name above 255 bytes, or records above MAX_MSG_LEN in
	// all, has no place in the form: false with the reason in error, and the
	// row object keeps the row it had.
	bool assign(uint32_t id, const Fields& fields, std::string& error);
	void bind(DBTransactionParams& params) const override;

	uint32_t objectId() const { return objectId_; }
	// The blob ?2 binds.
	const std::string& records() const { return records_; }

private:
	uint32_t objectId_ = 0;
	std::string records_;
};

// One record of that form; the name at most 255 bytes, the value at most
// 65535 (an internal fault otherwise). Tests build damaged rows from it.
std::string oldRecord(std::string_view name, std::string_view value);

// One row of outages, in column order after its key.
class OutageRow : public DBObject {
public:
	// ?1 serviceID .. ?6 duration, all 64-bit integers. Its packed form is
	// the bus form, packOutage (server/outage).
	void bind(DBTransactionParams& params) const override;

	uint32_t serviceID = 0;
	uint32_t deviceID = 0;
	uint32_t mapID = 0;
	uint32_t time = 0;
	uint32_t status = 0;
	uint32_t duration = 0;
};

// One row of a chart_values_* table: key (source id << 32) + time, and the
// value; DBL_MAX stands for no value and is stored as null.
class ChartValueRow : public DBObject {
public:
	static uint64_t keyOf(uint32_t sourceId, uint32_t time) { return (static_cast<uint64_t>(sourceId) << 32) + time; }
	// ?1 the key; ?2 null for DBL_MAX, a double with a fractional part, else
	// an integer (integral values take less room in the file). Its packed
	// form is the bus form, packChartValue (server/history).
	void bind(DBTransactionParams& params) const override;

	uint64_t key = 0;
	double value = 0;
};
