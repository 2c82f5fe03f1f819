// Reading and testing the agent's allow-list of target networks.
#include "probeagent/allow_list.h"

#include <charconv>

namespace probeagent {

namespace {

// Only the view shrinks, nothing is copied; a text of blanks alone comes back empty.
std::string_view trimmed(std::string_view s)
{
	while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
		s.remove_prefix(1);
	while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
		s.remove_suffix(1);
	return s;
}

// Compares whole bytes while eight or more bits remain, then masks the last one: 108 bits are 13
// full bytes and one under mask 0xf0. Zero bits match every address; more than 128 would index
// past the 16 bytes.
bool samePrefix(const zt::IPv6::Bytes& a, const zt::IPv6::Bytes& b, unsigned bits)
{
	for (size_t i = 0; bits > 0; i++, bits = bits >= 8 ? bits - 8 : 0) {
		uint8_t mask = bits >= 8 ? 0xff : uint8_t(0xff << (8 - bits));
		if ((a[i] & mask) != (b[i] & mask))
			return false;
	}
	return true;
}

}  // namespace

AllowList AllowList::loopback()
{
	std::string ignored;
	// Dereferenced unchecked, so this literal must stay one that parse accepts.
	return *parse("127.0.0.0/8,::1", &ignored);
}

std::optional<AllowList> AllowList::parse(std::string_view text, std::string* error)
{
	AllowList list;
	for (size_t start = 0;;) {
		size_t comma = text.find(',', start);
		std::string_view entry = trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
		size_t slash = entry.find('/');
		std::string_view addressText = entry.substr(0, slash);
		Network net;
		if (auto v4 = zt::IPv4::parse(addressText)) {
			net.base = zt::IPv6::mapped(*v4);
			net.v4 = true;
		} else if (auto v6 = zt::IPv6::parse(addressText)) {
			net.base = *v6;
		} else {
			*error = "bad address '" + std::string(entry) + "' in the allow-list";
			return std::nullopt;
		}
		unsigned maxPrefix = net.v4 ? 32 : 128;
		unsigned prefix = maxPrefix;
		if (slash != std::string_view::npos) {
			std::string_view p = entry.substr(slash + 1);
			auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
			// For an unsigned, from_chars takes no sign or leading blank, and the end check
			// refuses leftovers such as "8x".
			if (p.empty() || ec != std::errc() || end != p.data() + p.size() || prefix > maxPrefix) {
				*error = "bad prefix length in '" + std::string(entry) + "' in the allow-list";
				return std::nullopt;
			}
		}
		// A mapped address has 96 fixed leading bits, so an IPv4 /8 is kept as 104 and one
		// comparison serves both families.
		net.prefix = net.v4 ? 96 + prefix : prefix;
		list.networks_.push_back(net);
		// Whatever follows the last comma is an entry too, so a list that parses holds at least
		// one network.
		if (comma == std::string_view::npos)
			return list;
		start = comma + 1;
	}
}

bool AllowList::contains(const zt::IPv6& address) const
{
	for (const Network& net : networks_)
		if (samePrefix(net.base.bytes(), address.bytes(), net.prefix))
			return true;
	return false;
}

bool AllowList::allows(const zt::IPv4& address) const { return contains(zt::IPv6::mapped(address)); }

bool AllowList::allows(const zt::IPv6& address) const { return contains(address); }

std::string AllowList::text() const
{
	std::string out;
	for (const Network& net : networks_) {
		if (!out.empty())
			out += ',';
		// Takes off the 96 that parse added: 104 is written as /8.
		if (net.v4)
			out += net.base.toV4()->toString() + "/" + std::to_string(net.prefix - 96);
		else
			out += net.base.toString() + "/" + std::to_string(net.prefix);
	}
	return out;
}

}  // namespace probeagent
