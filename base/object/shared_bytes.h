// SharedBytes: an immutable byte string that every copy shares (one record,
// counted), for fields whose bytes are the same in nearly every object, such
// as the font record of each element of a network map. Setting the bytes an
// object already holds keeps the record, so an object loaded or set with the
// bytes of its default shares the default's record. It is a value: it reads,
// compares and orders as the bytes it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class SharedBytes {
public:
	SharedBytes() = default;
	explicit SharedBytes(std::string_view bytes) { assign(bytes); }
	SharedBytes(const SharedBytes& other) noexcept;
	SharedBytes(SharedBytes&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
	SharedBytes& operator=(const SharedBytes& other) noexcept;
	SharedBytes& operator=(SharedBytes&& other) noexcept;
	~SharedBytes() { release(); }

	// Holds bytes from now on: the same record when it holds them already,
	// else a record of their own (none when empty).
	void assign(std::string_view bytes);
	SharedBytes& operator=(std::string_view bytes)
	{
		assign(bytes);
		return *this;
	}
	void clear() { assign({}); }

	std::string_view view() const;
	std::string str() const { return std::string(view()); }
	size_t size() const { return view().size(); }
	bool empty() const { return record_ == nullptr; }
	// Whether both hold the one record (not merely the same bytes).
	bool sharesRecordWith(const SharedBytes& other) const { return record_ == other.record_; }

	friend bool operator==(const SharedBytes& a, const SharedBytes& b)
	{
		return a.record_ == b.record_ || a.view() == b.view();
	}
	friend bool operator==(const SharedBytes& a, std::string_view b) { return a.view() == b; }
	friend auto operator<=>(const SharedBytes& a, const SharedBytes& b) { return a.view() <=> b.view(); }

private:
	struct Record;
	void release() noexcept;

	Record* record_ = nullptr;
};
