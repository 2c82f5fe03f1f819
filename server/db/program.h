// The transaction program: the byte code in which the main thread writes a
// transaction's statements and parameter values, and which its database worker
// reads (DBTransaction::exec). It never leaves the process, so numbers are in
// the machine's byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using DBTransactionParams = std::vector<uint8_t>;

namespace dbprog {

constexpr uint8_t kNoOutput = 100;    // output type: the statement yields no rows
constexpr uint8_t kSeparator = 0x7B;  // ends a statement's parameters ('{')
constexpr uint8_t kEnd = 200;         // ends the program

// Parameter kinds.
constexpr uint8_t kInt64 = 1;
constexpr uint8_t kDouble = 2;
constexpr uint8_t kText = 3;
constexpr uint8_t kBlob = 4;
constexpr uint8_t kNull = 5;

template <class T>
inline void appendRaw(DBTransactionParams& params, const T& value)
{
	uint8_t bytes[sizeof(T)];
	std::memcpy(bytes, &value, sizeof(T));
	params.insert(params.end(), bytes, bytes + sizeof(T));
}

inline void appendBytes(DBTransactionParams& params, uint8_t kind, uint8_t index, const void* data, uint32_t length)
{
	params.push_back(kind);
	params.push_back(index);
	appendRaw(params, length);
	const uint8_t* p = static_cast<const uint8_t*>(data);
	if (length)
		params.insert(params.end(), p, p + length);
}

}  // namespace dbprog
