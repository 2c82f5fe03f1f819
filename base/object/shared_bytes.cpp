// The counted records of SharedBytes. The count is atomic: objects are
// copied and dropped on the database threads too.
#include "base/object/shared_bytes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

// A record's bytes follow it in the same heap block, and a NUL after them
// (SharedText's c_str).
struct SharedBytes::Record {
	std::atomic<uint32_t> holders;
	uint32_t size;
	char* bytes() { return reinterpret_cast<char*>(this + 1); }
};

SharedBytes::SharedBytes(const SharedBytes& other) noexcept : record_(other.record_)
{
	if (record_)
		record_->holders.fetch_add(1, std::memory_order_relaxed);
}

SharedBytes& SharedBytes::operator=(const SharedBytes& other) noexcept
{
	if (other.record_)
		other.record_->holders.fetch_add(1, std::memory_order_relaxed);
	release();
	record_ = other.record_;
	return *this;
}

SharedBytes& SharedBytes::operator=(SharedBytes&& other) noexcept
{
	if (this != &other) {
		release();
		record_ = other.record_;
		other.record_ = nullptr;
	}
	return *this;
}

void SharedBytes::assign(std::string_view bytes)
{
	if (view() == bytes)
		return;
	Record* made = nullptr;
	if (!bytes.empty()) {
		void* block = std::malloc(sizeof(Record) + bytes.size() + 1);
		if (!block)
			throw std::bad_alloc();
		made = new (block) Record{{1}, uint32_t(bytes.size())};
		std::memcpy(made->bytes(), bytes.data(), bytes.size());
		made->bytes()[bytes.size()] = '\0';
	}
	release();
	record_ = made;
}

std::string_view SharedBytes::view() const
{
	return record_ ? std::string_view(record_->bytes(), record_->size) : std::string_view();
}

const char* SharedBytes::data() const { return record_ ? record_->bytes() : ""; }

std::ostream& operator<<(std::ostream& out, const SharedBytes& bytes) { return out << bytes.view(); }

void SharedBytes::release() noexcept
{
	if (record_ && record_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		record_->~Record();
		std::free(record_);
	}
	record_ = nullptr;
}
