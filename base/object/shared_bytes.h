// SharedBytes: an immutable byte string that every copy shares (one record,
// counted), for fields whose bytes are the same in nearly every object, such
// as the font record of each element of a network map. Setting the bytes an
// object already holds keeps the record, so an object loaded or set with the
// bytes of its default shares the default's record. It is a value: it reads,
// compares and orders as the bytes it holds. SharedText is the same held as a
// text field: one pointer in the object (none at all for an empty text),
// where a std::string takes four words however short its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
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
	// The bytes, followed by a NUL that is not one of them.
	const char* data() const;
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

// A text field's value held as SharedBytes: assigned, compared and read as a
// text (c_str, a string_view, a std::string where one is asked for), never
// changed in place; an edit builds the new text and assigns it.
class SharedText : public SharedBytes {
public:
	SharedText() = default;
	SharedText(const char* text) : SharedBytes(std::string_view(text)) {}
	SharedText(const std::string& text) : SharedBytes(std::string_view(text)) {}
	explicit SharedText(std::string_view text) : SharedBytes(text) {}

	SharedText& operator=(const char* text)
	{
		assign(text);
		return *this;
	}
	SharedText& operator=(const std::string& text)
	{
		assign(text);
		return *this;
	}
	SharedText& operator=(std::string_view text)
	{
		assign(text);
		return *this;
	}

	const char* c_str() const { return data(); }
	operator std::string_view() const { return view(); }
	operator std::string() const { return str(); }

	friend bool operator==(const SharedText& a, const SharedText& b)
	{
		return static_cast<const SharedBytes&>(a) == static_cast<const SharedBytes&>(b);
	}
	friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
	friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
	friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
	friend auto operator<=>(const SharedText& a, const SharedText& b) { return a.view() <=> b.view(); }
	friend auto operator<=>(const SharedText& a, std::string_view b) { return a.view() <=> b; }

	friend std::string operator+(const SharedText& a, std::string_view b) { return a.str().append(b); }
	friend std::string operator+(std::string a, const SharedText& b) { return a.append(b.view()); }
	friend std::string operator+(const char* a, const SharedText& b) { return std::string(a).append(b.view()); }
};

std::ostream& operator<<(std::ostream& out, const SharedBytes& bytes);
