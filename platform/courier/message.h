// zt::message: the bus's typed message, a set of fields keyed by 32-bit ids.
// It is also the unit stored in the database and in backups, so its flattened
// form is a file format. It is not a transport: the looper carries it over the bus.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zt {

// The kind of a field. The numbers are written into the flattened form: never
// renumber one.
enum class FieldKind : uint8_t {
	U32 = 1,
	U64 = 2,
	Bool = 3,
	String = 4,  // length-counted bytes, may hold NUL
	Raw = 5,     // opaque bytes
	Be32 = 6,    // IPv4 address, network byte order
	Addr6 = 7,   // IPv6 address, 16 bytes network order
	U32Array = 8,
	U64Array = 9,
	Be32Array = 10,
	StringArray = 11,
	Message = 12,
	MessageArray = 13,
};

// An IPv4 address as the bus carries it: the four bytes in network order,
// held in a u32 whose memory layout is those bytes.
struct Be32 {
	uint32_t value = 0;  // network byte order
	friend bool operator==(const Be32&, const Be32&) = default;
};

// An IPv6 address: sixteen bytes in network order.
struct Addr6 {
	std::array<uint8_t, 16> bytes{};
	friend bool operator==(const Addr6&, const Addr6&) = default;
};

// Opaque bytes; a distinct type so that raw and string fields stay apart.
struct Raw {
	std::string bytes;
	friend bool operator==(const Raw&, const Raw&) = default;
};

class message;

// Messages held in their flattened form, as the payload of a MessageArray
// (u32 count, then each a u32 length and the nested body), for a producer
// that flattens each message once as it goes instead of keeping every one
// whole: a page of objects. A MessageArray field may hold one (insert_vector):
// it flattens by copying the bytes and reads as the messages it holds (get,
// ==, dump2). No larger than a string, so that no field's value grows.
class FlatMessages {
public:
	// Appends m when m.flatSize() is at most room; returns m.flatSize()
	// either way, measured once.
	size_t appendWithin(const message& m, size_t room);
	// Room for bytes of payload, so that a page of known bound grows once.
	void reserve(size_t bytes) { payload_.reserve(bytes); }
	// A message written in place instead (zt::appendWithin, flat_writer.h):
	// startEntry sets start to where the entry begins and gives the payload,
	// whose end the message's body is to be written at; endEntryWithin then
	// keeps the entry when its message's flattened size is at most room and
	// takes it back out otherwise, and returns that size either way.
	std::string& startEntry(size_t& start);
	size_t endEntryWithin(size_t start, size_t room);

	size_t count() const;
	// The MessageArray payload: the count, then the entries.
	std::string_view payload() const;
	// The messages themselves, read back from the payload.
	std::vector<message> unpack() const;

	friend bool operator==(const FlatMessages& a, const FlatMessages& b) { return a.payload() == b.payload(); }

private:
	std::string payload_;  // empty until the first message comes
};

// Why a flattened form could not be read.
enum class ParseError {
	None = 0,
	Truncated,      // ran out of bytes inside a header, length or value
	BadVersion,     // the leading version byte is one this reader does not know
	BadKind,        // a field kind that is not in FieldKind
	BadValue,       // a value out of its range (a bool other than 0 or 1, a count too large)
	DuplicateKey,   // keys must be strictly ascending: a repeated or unordered key
	TooDeep,        // messages nested deeper than kMaxDepth
	TrailingBytes,  // bytes left after the last field
};
const char* parseErrorText(ParseError error);

class message {
public:
	// One field's value. A single nested message is held as a one-element
	// vector so that the variant needs no indirection of its own.
	using Value = std::variant<uint32_t, uint64_t, bool, std::string, Be32, Addr6, std::vector<uint32_t>,
		std::vector<uint64_t>, std::vector<Be32>, std::vector<std::string>, std::vector<message>, FlatMessages>;
	struct Field {
		uint32_t key;
		FieldKind kind;
		Value value;
		// Held as messages or as FlatMessages, the same messages are equal.
		friend bool operator==(const Field& a, const Field& b);
	};

	// Nesting limit of the flattened form; deeper input is refused.
	static constexpr int kMaxDepth = 32;
	// Version byte of the flattened form written by flatten().
	static constexpr uint8_t kFlatVersion = 1;

	message() = default;

	// --- setting: replaces any field of the same key, whatever its kind ---
	void insert(uint32_t key, uint32_t value);
	void insert(uint32_t key, uint64_t value);
	void insert(uint32_t key, bool value);
	void insert(uint32_t key, std::string value);
	void insert(uint32_t key, const char* value) { insert(key, std::string(value)); }
	void insert(uint32_t key, Raw value);
	void insert(uint32_t key, Be32 value);
	void insert(uint32_t key, Addr6 value);
	void insert(uint32_t key, message value);
	// Plain integer literals are ambiguous between u32, u64 and bool: say which.
	template <class T>
	void insert(uint32_t key, T value) = delete;

	void insert_vector(uint32_t key, std::vector<uint32_t> values);
	void insert_vector(uint32_t key, std::vector<uint64_t> values);
	void insert_vector(uint32_t key, std::vector<Be32> values);
	void insert_vector(uint32_t key, std::vector<std::string> values);
	void insert_vector(uint32_t key, std::vector<message> values);
	void insert_vector(uint32_t key, FlatMessages values);

	// --- reading ---
	bool has(uint32_t key) const { return find(key) != nullptr; }
	std::optional<FieldKind> kind(uint32_t key) const;
	const Field* find(uint32_t key) const;

	// A typed read; a missing field or one of another kind gives the default.
	// T is one of uint32_t, uint64_t, bool, std::string (string or raw bytes),
	// Raw, Be32, Addr6, message, and the vectors of insert_vector.
	template <class T>
	T get(uint32_t key, const T& dflt = T()) const;

	// --- changing ---
	bool remove(uint32_t key);
	// Every field of other is set here; on a key both hold, other's value wins.
	void merge(const message& other);
	void clear() { fields_.clear(); }
	// Room for fields fields in all, so that building a message of a known
	// shape grows its storage once.
	void reserve(size_t fields) { fields_.reserve(fields); }

	bool empty() const { return fields_.empty(); }
	size_t size() const { return fields_.size(); }
	// Fields in ascending key order.
	const std::vector<Field>& fields() const { return fields_; }
	std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
	std::vector<Field>::const_iterator end() const { return fields_.end(); }

	// --- flattened form (message_flat.cpp) ---
	std::string flatten() const;
	void flattenTo(std::string& out) const;  // appends
	// The same, for a caller that already holds flatSize() of this very
	// message (nothing changed since): the message is not measured again.
	void flattenTo(std::string& out, size_t flatSize) const;
	size_t flatSize() const;  // == flatten().size(), without building it
	// Replaces *this with the message read from bytes; on failure *this is empty.
	ParseError parse(std::string_view bytes);

	// Multi-line human-readable dump, each line started by indent.
	std::string dump2(const std::string& indent = "") const;

	friend bool operator==(const message&, const message&) = default;

private:
	Field& slot(uint32_t key, FieldKind kind);
	std::vector<Field> fields_;  // sorted by key, one entry per key
};

// The reads get() offers, defined in message.cpp; declared here so that every
// caller uses these and no other instantiation.
template <>
uint32_t message::get(uint32_t, const uint32_t&) const;
template <>
uint64_t message::get(uint32_t, const uint64_t&) const;
template <>
bool message::get(uint32_t, const bool&) const;
template <>
std::string message::get(uint32_t, const std::string&) const;
template <>
Raw message::get(uint32_t, const Raw&) const;
template <>
Be32 message::get(uint32_t, const Be32&) const;
template <>
Addr6 message::get(uint32_t, const Addr6&) const;
template <>
message message::get(uint32_t, const message&) const;
template <>
std::vector<uint32_t> message::get(uint32_t, const std::vector<uint32_t>&) const;
template <>
std::vector<uint64_t> message::get(uint32_t, const std::vector<uint64_t>&) const;
template <>
std::vector<Be32> message::get(uint32_t, const std::vector<Be32>&) const;
template <>
std::vector<std::string> message::get(uint32_t, const std::vector<std::string>&) const;
template <>
std::vector<message> message::get(uint32_t, const std::vector<message>&) const;

}  // namespace zt
