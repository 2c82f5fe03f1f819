// FlatWriter: a flattened message written field by field, straight into a
// buffer, for a reply of a few fields that no message needs to be built for
// (the probe agent's answers). Fields go in ascending key order; the bytes
// are those message::flatten gives the message of the same fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class FlatWriter {
public:
	// Starts a flattened message at the end of out.
	explicit FlatWriter(std::string& out);

	void u32(uint32_t key, uint32_t value);
	void boolean(uint32_t key, bool value);
	void text(uint32_t key, std::string_view value);                // a string field
	void words(uint32_t key, const std::vector<uint32_t>& values);  // a u32 array

	// Sets the field count; the message is complete. Its bytes: out from
	// where the writer started.
	void finish();

private:
	void le32(uint32_t value);

	std::string& out_;
	size_t start_;
	uint32_t count_ = 0;
};

}  // namespace zt
