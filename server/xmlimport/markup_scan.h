// MarkupScan: follows the bytes of an XML document ahead of the parser and
// tells where a piece of markup (a tag with its attributes, a comment, a
// processing instruction, a declaration) begins and how long it has grown,
// so that the reader hands each one to the parser whole, and refuses one
// that grows past a bound before the parser holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MarkupScan {
public:
	enum class Kind { None, Tag, Comment, Instruction, Declaration };

	explicit MarkupScan(size_t maxMarkup) : maxMarkup_(maxMarkup) {}

	// Follows n more bytes of the document; false once the markup being
	// read has more than maxMarkup bytes (nothing is followed after that).
	bool follow(const char* data, size_t n);

	// The markup not yet ended: its kind (None between markup and inside
	// character data) and where it began, counted from the document's
	// first byte.
	Kind open() const { return kind_; }
	uint64_t openedAt() const { return openedAt_; }
	// The element name of an open tag, as far as it came (at most 64 bytes).
	const std::string& tagName() const { return tagName_; }
	uint64_t followed() const { return followed_; }

private:
	enum class State { Text, Opened, Bang, Tag, Comment, Instruction, CData, Declaration };
	void step(char c);
	// Follows c through quoted values (attribute values, literals): true
	// when c opens, closes or lies inside one.
	bool quoted(char c);
	void begin(State state, Kind kind);
	void end();

	size_t maxMarkup_;
	State state_ = State::Text;
	Kind kind_ = Kind::None;
	uint64_t openedAt_ = 0;
	uint64_t followed_ = 0;
	char quote_ = 0;         // the quote an attribute value or a literal is open in
	uint32_t brackets_ = 0;  // a declaration's open internal subset
	std::string opening_;    // what follows "<!" until it says what it opens
	std::string tagName_;    // the open tag's element name
	bool naming_ = false;    // the tag's name is still being read
	char last_[2] = {0, 0};  // the two bytes before this one within the markup
};
