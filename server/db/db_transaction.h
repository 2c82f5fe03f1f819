// DBTransaction: a named unit of database work. The main thread writes its
// program with the writers below and queues it on a DBThread; the worker runs
// it (exec) and hands it back, and the main thread then runs its completion.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/object/refobject.h"
#include "server/db/program.h"

class DB;

class DBTransaction : public RefObject {
public:
	using Completion = std::function<void(DBTransaction*)>;
	static constexpr uint32_t kUnset = 0xffffffff;  // a time not yet taken

	// paramsReserve is the program's capacity in bytes; outputReserve the
	// room for packed result rows, taken while exec runs (the output keeps
	// no more than its rows afterwards).
	DBTransaction(std::string name, size_t paramsReserve, size_t outputReserve);

	// Program writers (main thread).
	static void addStatement(DBTransactionParams& params, uint8_t statement, uint8_t outputType);
	static void bindInt64(DBTransactionParams& params, uint8_t index, int64_t value);
	static void bindDouble(DBTransactionParams& params, uint8_t index, double value);
	static void bindText(DBTransactionParams& params, uint8_t index, const std::string& text);
	// Blobs are bound only as ?2, the obj column of an object row.
	static void bindBlob(DBTransactionParams& params, const void* data, uint32_t length);
	static void bindNull(DBTransactionParams& params, uint8_t index);
	// Lets a row object append its parameters (its bind(DBTransactionParams&)).
	template <class Row>
	static void bindObject(DBTransactionParams& params, const Row& row)
	{
		row.bind(params);
	}
	static void end(DBTransactionParams& params);

	// Runs the program on db (worker thread). Sets result, rows, output and
	// the exec times.
	void exec(DB* db);

	// "DBTrans(<address>|<name> params:<n>[ queue:<ms>ms[ exec:<ms>ms output:<n>]]): "
	std::string logPrefix() const;

	std::string name;
	DBTransactionParams params;
	Completion completion;        // empty: nothing runs at completion
	int32_t result = 0;           // SQLite code of the failed step, 0 = none failed
	uint32_t queueTime = kUnset;  // monotonic ms
	uint32_t execStart = kUnset;  // monotonic ms
	uint32_t execEnd = kUnset;    // monotonic ms
	uint32_t rows = 0;            // packed output rows
	std::vector<uint8_t> output;  // packed result rows
	size_t outputRoom;            // bytes the packed rows may take
};

// CLOCK_MONOTONIC in milliseconds, truncated to 32 bits.
uint32_t monotonicMs32();
