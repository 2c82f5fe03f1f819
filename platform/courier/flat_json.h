// The JSON text form of a message (message_json.h) written straight from its
// flattened form: the same text, byte for byte, that appendJson gives for the
// parsed message, without building the message or any of its fields. A
// client that only prints what it receives (ztc following a get-all walk)
// checks each frame once and writes it from where its bytes lie.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/courier/flat_view.h"
#include "platform/courier/message.h"

namespace zt {

class FieldKeyTexts;

// Checks flat exactly as message::parse does; on success appends its JSON
// text to out, otherwise appends nothing and returns parse's verdict.
ParseError appendJsonFromFlat(std::string& out, std::string_view flat);

// The objects of get-all pages as text, one JSON line each, in a buffer
// kept from page to page: its room is reused, never cleared or given back.
class JsonLines {
public:
	JsonLines();
	~JsonLines();
	JsonLines(const JsonLines&) = delete;
	JsonLines& operator=(const JsonLines&) = delete;

	// Drops the text; the room stays.
	void clear() { length_ = 0; }
	// Appends each element of a message array field of a view that opened
	// without error (its bytes are not checked again), as one JSON object
	// and a newline.
	void append(const FlatView::Field& messages);
	std::string_view text() const { return {buffer_.data(), length_}; }

private:
	std::string buffer_;  // the text, then room
	size_t length_ = 0;
	std::unique_ptr<FieldKeyTexts> keys_;  // kept from page to page too
};

}  // namespace zt
