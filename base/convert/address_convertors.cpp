// Address parsers, text forms and the convertors built on them.
#include "base/convert/address_convertors.h"
#include "platform/bedrock/hex.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <limits>

#include "base/convert/ascii_chars.h"
#include "base/convert/factories.h"
#include "platform/kitbag/address.h"

namespace {

uint32_t toHost(uint32_t networkOrder) { return ntohl(networkOrder); }
uint32_t toNetwork(uint32_t hostOrder) { return htonl(hostOrder); }

// One number read the way the C library's strtoul reads base 0: leading
// white space, an optional sign, "0x" for hex, a leading "0" for octal; an
// overflow saturates. Written out so that the text need not end in a NUL
// (a NUL inside a text is just another character that ends the number).
struct Scanned {
	// 64 bits on every target: a 32-bit long would wrap a negated number into range.
	uint64_t value = 0;
	size_t end = 0;       // where reading stopped
	bool digits = false;  // false: no conversion (strtoul would return the start)
};

Scanned scanUnsignedBase0(std::string_view text, size_t pos)
{
	Scanned s;
	while (pos < text.size() && ascii::isSpace(text[pos]))
		++pos;
	bool negative = false;
	if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
		negative = text[pos++] == '-';
	unsigned base = 10;
	if (pos < text.size() && text[pos] == '0') {
		// "0x" counts only when a hex digit follows; otherwise the "0" is the number.
		if (pos + 2 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
			zt::hexDigitValue(text[pos + 2]) >= 0) {
			base = 16;
			pos += 2;
		} else {
			base = 8;
		}
	}
	constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
	bool overflow = false;
	uint64_t v = 0;
	for (; pos < text.size(); ++pos) {
		int d = zt::hexDigitValue(text[pos]);
		if (d < 0 || unsigned(d) >= base)
			break;
		s.digits = true;
		if (v > (kMax - unsigned(d)) / base)
			overflow = true;
		else
			v = v * base + unsigned(d);
	}
	if (!s.digits)
		return s;
	s.end = pos;
	s.value = overflow ? kMax : (negative ? 0 - v : v);
	return s;
}

uint32_t prefixMask(unsigned length) { return toNetwork(length == 0 ? 0 : ~uint32_t(0) << (32 - length)); }

// The leading one bits of a contiguous mask (host order); -1 for any other.
int prefixLength(uint32_t hostMask)
{
	uint32_t hostBits = ~hostMask;
	if ((hostBits & (hostBits + 1)) != 0)
		return -1;
	return 32 - std::popcount(hostBits);
}

// The MAC text form lets blanks stand anywhere.
bool isMacBlank(char c) { return c == ' '; }

// --- convertors ---

class IpConvertor : public IConvertor {
public:
	std::string toText(const void* v) const override { return ipToText(as<uint32_t>(v)); }
	void fromText(void* v, const std::string& text) const override { parseIpv4(text, as<uint32_t>(v)); }
	bool isValid(const std::string& text) const override
	{
		uint32_t scratch;
		return parseIpv4(text, scratch);
	}
	bool isSet(const void* v) const override { return as<uint32_t>(v) != 0; }
	void unset(void* v) const override { as<uint32_t>(v) = 0; }
	std::string describe() const override { return "ip address"; }
	bool less(const void* a, const void* b) const override { return toHost(as<uint32_t>(a)) < toHost(as<uint32_t>(b)); }
};

// Networks and ranges order by their first address, then their second, both
// in host order.
bool rangeLess(const IpRange& x, const IpRange& y)
{
	if (x.first != y.first)
		return toHost(x.first) < toHost(y.first);
	return toHost(x.second) < toHost(y.second);
}

// The value is {address, mask}.
class NetworkConvertor : public IConvertor {
public:
	std::string toText(const void* v) const override { return networkToText(as<IpRange>(v)); }
	// Stores what parses, host bits included: isValid is the gate.
	void fromText(void* v, const std::string& text) const override { parseNetwork(text, as<IpRange>(v)); }
	bool isValid(const std::string& text) const override
	{
		IpRange n;
		return parseNetwork(text, n) && (n.first & ~n.second) == 0;
	}
	bool isSet(const void* v) const override
	{
		const auto& n = as<IpRange>(v);
		return n.first != 0 || n.second != 0;
	}
	void unset(void* v) const override { as<IpRange>(v) = IpRange{}; }
	std::string describe() const override { return "network address"; }
	bool less(const void* a, const void* b) const override { return rangeLess(as<IpRange>(a), as<IpRange>(b)); }
};

// The value is {first, last}.
class IpRangeConvertor : public IConvertor {
public:
	IpRangeConvertor(bool acceptSingle, bool acceptNetwork) : acceptSingle_(acceptSingle), acceptNetwork_(acceptNetwork)
	{
	}
	std::string toText(const void* v) const override
	{
		return ipRangeToText(as<IpRange>(v), acceptSingle_, acceptNetwork_);
	}
	void fromText(void* v, const std::string& text) const override
	{
		parseIpRange(text, as<IpRange>(v), acceptSingle_, acceptNetwork_);
	}
	bool isValid(const std::string& text) const override
	{
		IpRange r;
		return parseIpRange(text, r, acceptSingle_, acceptNetwork_);
	}
	// The all-zero range is a value like any other.
	bool isSet(const void*) const override { return true; }
	void unset(void* v) const override { as<IpRange>(v) = IpRange{}; }
	std::string describe() const override { return "ip address range"; }
	bool less(const void* a, const void* b) const override { return rangeLess(as<IpRange>(a), as<IpRange>(b)); }

private:
	bool acceptSingle_;
	bool acceptNetwork_;
};

class Ipv6Convertor : public IConvertor {
public:
	std::string toText(const void* v) const override { return zt::IPv6(as<Ip6>(v)).toString(); }
	void fromText(void* v, const std::string& text) const override
	{
		if (auto a = zt::IPv6::parse(text))
			as<Ip6>(v) = a->bytes();
	}
	bool isValid(const std::string& text) const override { return zt::IPv6::parse(text).has_value(); }
	bool isSet(const void* v) const override { return as<Ip6>(v) != Ip6{}; }
	void unset(void* v) const override { as<Ip6>(v) = Ip6{}; }
	std::string describe() const override { return "ipv6 address"; }
	bool less(const void* a, const void* b) const override { return as<Ip6>(a) < as<Ip6>(b); }
};

// Byte-wise order, unsigned, a proper prefix first (std::string compares so).
bool bytesLess(const Bytes& a, const Bytes& b) { return a < b; }

class MacConvertor : public IConvertor {
public:
	std::string toText(const void* v) const override { return macToText(as<Bytes>(v)); }
	void fromText(void* v, const std::string& text) const override { parseMac(text, as<Bytes>(v)); }
	bool isValid(const std::string& text) const override
	{
		Bytes scratch;
		return parseMac(text, scratch);
	}
	bool isSet(const void* v) const override
	{
		const auto& mac = as<Bytes>(v);
		size_t n = std::min<size_t>(mac.size(), 6);
		return std::any_of(mac.begin(), mac.begin() + n, [](char c) { return c != 0; });
	}
	void unset(void* v) const override { as<Bytes>(v).assign(6, '\0'); }
	std::string describe() const override { return "MAC address"; }
	bool less(const void* a, const void* b) const override { return bytesLess(as<Bytes>(a), as<Bytes>(b)); }
};

class PhysAddrConvertor : public IConvertor {
public:
	std::string toText(const void* v) const override { return physAddrToText(as<Bytes>(v)); }
	void fromText(void* v, const std::string& text) const override { parsePhysAddr(text, as<Bytes>(v)); }
	bool isValid(const std::string& text) const override
	{
		Bytes scratch;
		return parsePhysAddr(text, scratch);
	}
	bool isSet(const void* v) const override { return !as<Bytes>(v).empty(); }
	void unset(void* v) const override { as<Bytes>(v).clear(); }
	std::string describe() const override { return "physaddr"; }
	bool less(const void* a, const void* b) const override { return bytesLess(as<Bytes>(a), as<Bytes>(b)); }
};

}  // namespace

bool parseIpv4(std::string_view text, uint32_t& address)
{
	uint32_t host = 0;
	size_t pos = 0;
	for (int part = 0; part < 4; ++part) {
		Scanned s = scanUnsignedBase0(text, pos);
		if (!s.digits || s.value > 255)
			return false;
		if (s.end == text.size()) {
			host |= uint32_t(s.value);
			address = toNetwork(host);
			return true;
		}
		if (text[s.end] != '.')
			return false;
		host |= uint32_t(s.value) << (24 - 8 * part);
		pos = s.end + 1;
	}
	return false;  // a fifth part
}

bool parseMask(std::string_view text, uint32_t& mask)
{
	if (!text.empty() && std::all_of(text.begin(), text.end(), ascii::isDigit)) {
		// Leading zeros do not make "024" an address; a larger number ("33")
		// falls through to parseIpv4 and becomes 0.0.0.33.
		size_t first = text.find_first_not_of('0');
		std::string_view digits = first == std::string_view::npos ? std::string_view("0") : text.substr(first);
		if (digits.size() <= 2) {
			unsigned length = 0;
			for (char c : digits)
				length = length * 10 + unsigned(c - '0');
			if (length <= 32) {
				mask = prefixMask(length);
				return true;
			}
		}
	}
	return parseIpv4(text, mask);
}

bool parseNetwork(std::string_view text, IpRange& network)
{
	size_t slash = text.find('/');
	if (slash == std::string_view::npos || slash + 1 == text.size())
		return false;
	IpRange n;
	if (!parseIpv4(text.substr(0, slash), n.first) || !parseMask(text.substr(slash + 1), n.second))
		return false;
	network = n;
	return true;
}

bool parseIpRange(std::string_view text, IpRange& range, bool acceptSingle, bool acceptNetwork)
{
	IpRange n;
	if (acceptNetwork && parseNetwork(text, n)) {
		// A network written with host bits is a typing error, not a range.
		if ((n.first & ~n.second) != 0)
			return false;
		range = IpRange{n.first & n.second, n.first | ~n.second};
		return true;
	}
	size_t dash = text.find('-');
	if (dash == std::string_view::npos) {
		uint32_t a;
		if (!acceptSingle || !parseIpv4(text, a))
			return false;
		range = IpRange{a, a};
		return true;
	}
	if (dash + 1 == text.size())
		return false;
	IpRange r;
	if (!parseIpv4(text.substr(0, dash), r.first) || !parseIpv4(text.substr(dash + 1), r.second))
		return false;
	range = r;
	return true;
}

std::string ipToText(uint32_t address) { return zt::IPv4::fromBe32(address).toString(); }

std::string prefixText(uint32_t mask)
{
	int length = prefixLength(toHost(mask));
	return length < 0 ? std::string() : std::to_string(length);
}

std::string networkToText(const IpRange& network) { return ipToText(network.first) + "/" + prefixText(network.second); }

std::string ipRangeToText(const IpRange& range, bool acceptSingle, bool acceptNetwork)
{
	if (range.first == range.second && acceptSingle)
		return ipToText(range.first);
	if (acceptNetwork) {
		uint32_t first = toHost(range.first);
		uint32_t last = toHost(range.second);
		// c walks the host parts 1, 3, 7, ... up to all 32 bits.
		for (uint64_t c64 = 1; c64 <= 0xffffffffu; c64 = c64 * 2 + 1) {
			uint32_t c = uint32_t(c64);
			if (first & c)
				break;
			if (last == (first | c))
				return ipToText(range.first) + "/" + prefixText(toNetwork(~c));
		}
	}
	return ipToText(range.first) + "-" + ipToText(range.second);
}

std::string macToText(std::string_view bytes)
{
	if (bytes.size() != 6)
		return "XX:XX:XX:XX:XX:XX";
	return physAddrToText(bytes);
}

bool parseMac(std::string_view text, Bytes& mac)
{
	Bytes out;
	bool afterByte = false;  // a ":" is allowed once after each byte
	for (size_t i = 0; i < text.size();) {
		char c = text[i];
		if (isMacBlank(c)) {
			++i;
		} else if (int hi = zt::hexDigitValue(c); hi >= 0) {
			int lo = i + 1 < text.size() ? zt::hexDigitValue(text[i + 1]) : -1;
			if (lo >= 0) {
				out.push_back(char(hi << 4 | lo));
				i += 2;
			} else {
				out.push_back(char(hi));
				i += 1;
			}
			if (out.size() > 6)
				return false;
			afterByte = true;
		} else if (c == ':' && afterByte) {
			afterByte = false;
			++i;
		} else {
			return false;
		}
	}
	if (out.empty())
		out.assign(6, '\0');
	if (out.size() != 6)
		return false;
	mac = std::move(out);
	return true;
}

std::string physAddrToText(std::string_view bytes)
{
	std::string out;
	out.reserve(bytes.size() * 3);
	for (size_t i = 0; i < bytes.size(); ++i) {
		if (i)
			out += ':';
		zt::appendHexByte(out, uint8_t(bytes[i]), true);
	}
	return out;
}

bool parsePhysAddr(std::string_view text, Bytes& bytes)
{
	bytes.clear();
	size_t pos = 0;
	for (;;) {
		// Exactly two hex digits make a byte: nothing else is read as one, so
		// no longer run of digits and no byte that was never read gets in.
		int byte = zt::hexByteAt(text, pos);
		if (byte < 0)
			return false;
		bytes.push_back(char(byte));
		pos += 2;
		if (pos == text.size())
			return true;
		if (text[pos] != ':')
			return false;
		++pos;
	}
}

IConvertor* newIpConvertor() { return new IpConvertor; }
IConvertor* newNetworkConvertor() { return new NetworkConvertor; }
IConvertor* newIpRangeConvertor(bool acceptSingle, bool acceptNetwork)
{
	return new IpRangeConvertor(acceptSingle, acceptNetwork);
}
IConvertor* newIpv6Convertor() { return new Ipv6Convertor; }
IConvertor* newMacConvertor() { return new MacConvertor; }
IConvertor* newPhysAddrConvertor() { return new PhysAddrConvertor; }
