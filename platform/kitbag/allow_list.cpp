// AllowList: networks held as IPv6 prefixes; an IPv4 address is matched as
// its mapped form, so one comparison serves both families.
#include "platform/kitbag/allow_list.h"

#include <charconv>

#include "platform/kitbag/blanks.h"

namespace zt {

namespace {

// Turns a comma-separated list of networks into address and prefix pairs and tests targets against
// them. Parsing puts IPv4 entries into the IPv4-mapped part of the IPv6 space, and a target passes
// as soon as its leading bits equal those of one entry. The text form undoes that shift, and the
// refusal message quotes it, so IPv4 networks appear there in dotted form again.
bool samePrefix(const IPv6::Bytes& a, const IPv6::Bytes& b, uint32_t bits)
{
	for (size_t i = 0; bits > 0; i++, bits = bits >= 8 ? bits - 8 : 0) {
		// An IPv4 /12 arrives as 108 bits: thirteen whole bytes are compared under 0xff, then 4
		// bits remain and the mask is 0xf0.
		uint8_t mask = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
		if ((a[i] & mask) != (b[i] & mask))
			return false;
	}
	return true;
}

// A prefix length: decimal digits only, at most limit.
std::optional<uint32_t> parseBits(std::string_view text, uint32_t limit)
{
	uint32_t value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	// from_chars stops at the first character that is no digit, so the end check is what refuses
	// "8x"; a number too large for 32 bits comes back as an error.
	if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > limit)
		return std::nullopt;
	return value;
}

}  // namespace

AllowList::AllowList()
{
	networks_.push_back({IPv6::mapped(IPv4::fromHost(0x7f000000)), 96 + 8, true});
	networks_.push_back({*IPv6::parse("::1"), 128, false});
}

std::optional<AllowList> AllowList::parse(std::string_view text, std::string* error)
{
	AllowList list;
	// The constructor has put the loopback networks in; a parsed list replaces them, so loopback
	// stays allowed only if the text names it.
	list.networks_.clear();
	for (size_t start = 0;;) {
		size_t comma = text.find(',', start);
		std::string_view entry = zt::trimmedBlanks(
			text.substr(start, comma == std::string_view::npos ? comma : comma - start));
		size_t slash = entry.find('/');
		std::string_view addressText = entry.substr(0, slash);
		Network net;
		if (auto v4 = IPv4::parse(addressText)) {
			net.base = IPv6::mapped(*v4);
			net.v4 = true;
		} else if (auto v6 = IPv6::parse(addressText)) {
			net.base = *v6;
		} else {
			*error = "bad address '" + std::string(entry) + "' in the allow-list";
			return std::nullopt;
		}
		uint32_t maxPrefix = net.v4 ? 32 : 128;
		std::optional<uint32_t> prefix = slash == std::string_view::npos
			? maxPrefix
			: parseBits(entry.substr(slash + 1), maxPrefix);
		if (!prefix) {
			*error = "bad prefix length in '" + std::string(entry) + "' in the allow-list";
			return std::nullopt;
		}
		net.prefix = net.v4 ? 96 + *prefix : *prefix;
		list.networks_.push_back(net);
		if (comma == std::string_view::npos)
			return list;
		start = comma + 1;
	}
}

bool AllowList::allows(const IPv4& address) const { return allows(IPv6::mapped(address)); }

bool AllowList::allows(const IPv6& address) const
{
	for (const Network& net : networks_)
		if (samePrefix(net.base.bytes(), address.bytes(), net.prefix))
			return true;
	return false;
}

std::string AllowList::text() const
{
	std::string out;
	for (const Network& net : networks_) {
		if (!out.empty())
			out += ',';
		if (net.v4)
			out += net.base.toV4()->toString() + "/" + std::to_string(net.prefix - 96);
		else
			out += net.base.toString() + "/" + std::to_string(net.prefix);
	}
	return out;
}

std::string AllowList::refusal(const std::string& target) const
{
	// The operator of a monitoring host needs to know the list can be widened.
	return "target " + target + " is not in the allowed networks (" + text() + "); widen them with --allow";
}

}  // namespace zt
