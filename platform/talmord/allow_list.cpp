// AllowList: networks held as IPv6 prefixes; an IPv4 address is matched as
// its mapped form, so one comparison serves both families.
#include "platform/talmord/allow_list.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace talmord {

namespace {

bool inPrefix(const zt::IPv6& address, const zt::IPv6& base, uint32_t bits)
{
	const auto& a = address.bytes();
	const auto& b = base.bytes();
	for (uint32_t i = 0; i < 16 && bits > 0; i++) {
		uint32_t take = bits >= 8 ? 8 : bits;
		uint8_t mask = uint8_t(0xff00 >> take);
		if ((a[i] & mask) != (b[i] & mask))
			return false;
		bits -= take;
	}
	return true;
}

// A prefix length: decimal digits only, at most limit.
std::optional<uint32_t> parseBits(std::string_view text, uint32_t limit)
{
	uint32_t value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	// Overflow shows up as an error, and trailing characters, as in "8x", leave end short of the
	// text's end.
	if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit)
		return std::nullopt;
	return value;
}

}  // namespace

AllowList::AllowList()
{
	networks_.push_back({zt::IPv6::mapped(zt::IPv4::fromHost(0x7f000000)), 96 + 8});
	networks_.push_back({*zt::IPv6::parse("::1"), 128});
}

// Collects into a local list and swaps it in only once every item has parsed, so a bad item leaves
// the networks in force untouched.
bool AllowList::parse(const std::string& text, std::string* error)
{
	std::vector<Network> parsed;
	std::string_view rest = text;
	while (true) {
		size_t comma = rest.find(',');
		std::string_view item = rest.substr(0, comma);
		size_t slash = item.find('/');
		std::string_view address = item.substr(0, slash);
		std::optional<uint32_t> bits;
		Network network;
		if (auto v4 = zt::IPv4::parse(address)) {
			network.base = zt::IPv6::mapped(*v4);
			bits = slash == std::string_view::npos ? 32 : parseBits(item.substr(slash + 1), 32);
			// The IPv4 limit of 32 was checked before this shift, so the sum stays within 128;
			// "/8" becomes 104, and "/0" becomes 96, which covers all mapped IPv4 addresses but
			// not the rest of IPv6.
			if (bits)
				*bits += 96;
		} else if (auto v6 = zt::IPv6::parse(address)) {
			network.base = *v6;
			bits = slash == std::string_view::npos ? 128 : parseBits(item.substr(slash + 1), 128);
		}
		// Still empty when neither family took the address, or when the prefix length was bad.
		if (!bits) {
			if (error)
				*error = "not a network: \"" + std::string(item) + "\"";
			return false;
		}
		network.prefixBits = *bits;
		parsed.push_back(network);
		if (comma == std::string_view::npos)
			break;
		rest = rest.substr(comma + 1);
	}
	networks_ = std::move(parsed);
	return true;
}

bool AllowList::allows(const zt::IPv4& address) const { return allows(zt::IPv6::mapped(address)); }

bool AllowList::allows(const zt::IPv6& address) const
{
	for (const Network& n : networks_)
		if (inPrefix(address, n.base, n.prefixBits))
			return true;
	return false;
}

std::string AllowList::refusal(const std::string& target)
{
	return "target " + target + " is not on talmord's allow-list";
}

}  // namespace talmord
