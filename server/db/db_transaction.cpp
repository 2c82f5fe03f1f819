#include "server/db/db_transaction.h"

#include <cstdio>
#include <ctime>
#include <sqlite3.h>

#include "base/object/check.h"
#include "server/db/db.h"

uint32_t monotonicMs32()
{
	timespec ts{};
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

DBTransaction::DBTransaction(std::string name_, size_t paramsReserve, size_t outputReserve)
	: name(std::move(name_)), outputRoom(outputReserve)
{
	// The output room is taken only while the worker runs the program: a
	// burst of queued queries (a first probe round looking up every
	// service's last outage) would otherwise hold all of it at once.
	params.reserve(paramsReserve);
}

void DBTransaction::addStatement(DBTransactionParams& params, uint8_t statement, uint8_t outputType)
{
	if (!params.empty())
		params.push_back(dbprog::kSeparator);
	params.push_back(statement);
	params.push_back(outputType);
}

void DBTransaction::bindInt64(DBTransactionParams& params, uint8_t index, int64_t value)
{
	params.push_back(dbprog::kInt64);
	params.push_back(index);
	dbprog::appendRaw(params, value);
}

void DBTransaction::bindDouble(DBTransactionParams& params, uint8_t index, double value)
{
	params.push_back(dbprog::kDouble);
	params.push_back(index);
	dbprog::appendRaw(params, value);
}

void DBTransaction::bindText(DBTransactionParams& params, uint8_t index, const std::string& text)
{
	dbprog::appendBytes(params, dbprog::kText, index, text.data(), static_cast<uint32_t>(text.size()));
}

void DBTransaction::bindBlob(DBTransactionParams& params, const void* data, uint32_t length)
{
	dbprog::appendBytes(params, dbprog::kBlob, 2, data, length);
}

void DBTransaction::bindNull(DBTransactionParams& params, uint8_t index)
{
	params.push_back(dbprog::kNull);
	params.push_back(index);
}

void DBTransaction::end(DBTransactionParams& params)
{
	if (!params.empty())
		params.push_back(dbprog::kSeparator);
	params.push_back(dbprog::kEnd);
}

namespace {

// Reads the program front to back. The program is written by our own code on
// the main thread, so a malformed one is a programming fault: every read is
// checked and a bad one stops the process with the internal check.
class ProgramReader {
public:
	explicit ProgramReader(const DBTransactionParams& params) : p_(params) {}

	uint8_t byte()
	{
		WDX_ASSERT(pos_ < p_.size());
		return p_[pos_++];
	}
	template <class T>
	T value()
	{
		WDX_ASSERT(p_.size() - pos_ >= sizeof(T));
		T v;
		std::memcpy(&v, p_.data() + pos_, sizeof(T));
		pos_ += sizeof(T);
		return v;
	}
	const uint8_t* bytes(uint32_t length)
	{
		WDX_ASSERT(p_.size() - pos_ >= length);
		const uint8_t* data = p_.data() + pos_;
		pos_ += length;
		return data;
	}

private:
	const DBTransactionParams& p_;
	size_t pos_ = 0;
};

// Binds one parameter record whose kind byte has been read.
int bindParameter(ProgramReader& in, sqlite3_stmt* stmt, uint8_t kind)
{
	int index = in.byte();
	switch (kind) {
	case dbprog::kInt64:
		return sqlite3_bind_int64(stmt, index, in.value<int64_t>());
	case dbprog::kDouble:
		return sqlite3_bind_double(stmt, index, in.value<double>());
	case dbprog::kText: {
		uint32_t length = in.value<uint32_t>();
		const uint8_t* data = in.bytes(length);
		return sqlite3_bind_text(stmt, index, reinterpret_cast<const char*>(data), static_cast<int>(length),
			SQLITE_TRANSIENT);
	}
	case dbprog::kBlob: {
		uint32_t length = in.value<uint32_t>();
		const uint8_t* data = in.bytes(length);
		return sqlite3_bind_blob(stmt, index, data, static_cast<int>(length), SQLITE_TRANSIENT);
	}
	case dbprog::kNull:
		return sqlite3_bind_null(stmt, index);
	default:
		WDX_ASSERT(0);
	}
}

}  // namespace

void DBTransaction::exec(DB* db)
{
	execStart = monotonicMs32();
	ProgramReader in(params);
	for (;;) {
		uint8_t index = in.byte();
		if (index == dbprog::kEnd)
			break;
		uint8_t outputType = in.byte();
		sqlite3_stmt* stmt = db->statement(index);

		int rc = SQLITE_OK;
		for (uint8_t kind = in.byte(); kind != dbprog::kSeparator; kind = in.byte()) {
			rc = bindParameter(in, stmt, kind);
			if (rc != SQLITE_OK)
				break;
		}
		if (rc != SQLITE_OK) {
			// The statement is not stepped; clear what was bound so far.
			sqlite3_clear_bindings(stmt);
			result = rc;
			break;
		}

		if (outputType == dbprog::kNoOutput) {
			while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
			}
		} else {
			DBObjectPacker pack = db->packer(outputType);
			output.assign(outputRoom, 0);
			rc = SQLITE_DONE;  // no room at all: nothing stepped, nothing failed
			size_t pos = 0;
			size_t room = outputRoom;
			while (room > 0) {
				rc = sqlite3_step(stmt);
				if (rc != SQLITE_ROW)
					break;
				uint32_t size = pack(output.data() + pos, static_cast<uint32_t>(room), stmt);
				if (size == 0)
					break;  // the row does not fit: it and the rest are dropped
				pos += size;
				room -= size;
				++rows;
			}
			output.resize(pos);
			// What waits for its completion keeps only its rows.
			if (pos <= outputRoom / 2)
				output.shrink_to_fit();
		}
		sqlite3_reset(stmt);
		if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
			result = rc;
			break;
		}
	}
	execEnd = monotonicMs32();
}

std::string DBTransaction::logPrefix() const
{
	char text[160];
	std::string suffix;
	if (execStart != kUnset) {
		std::snprintf(text, sizeof text, " queue:%ums", execStart - queueTime);
		suffix += text;
		if (execEnd != kUnset) {
			std::snprintf(text, sizeof text, " exec:%ums output:%u", execEnd - execStart,
				static_cast<unsigned>(output.size()));
			suffix += text;
		}
	}
	std::snprintf(text, sizeof text, "DBTrans(%p|", static_cast<const void*>(this));
	return text + name + " params:" + std::to_string(params.size()) + suffix + "): ";
}
