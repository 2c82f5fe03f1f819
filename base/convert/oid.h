// SNMP object identifiers: OidKey (a numeric path value), the dotted OID
// text with or without MIB names, and the "snmp oid" convertor over a
// std::vector<uint32_t> (made by newSnmpOidConvertor in factories.h).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class PlainObjectList;

// An OID or numeric path, ordered component by component (a proper prefix
// first).
struct OidKey {
	// The kind word every OID value carries; the same for all of them.
	static constexpr uint32_t kind = 15;

	std::vector<uint32_t> components;

	// Lenient: each "."-separated run of decimal digits is a component, a run
	// without digits is 0, one leading "." is skipped, a trailing one ends the
	// text ("1." is 1, "" is no components). Never fails.
	static OidKey parse(std::string_view text);
	// The shared 0.0.
	static const OidKey& null();
	// Dotted decimal, "" for no components.
	std::string text() const;

	friend auto operator<=>(const OidKey&, const OidKey&) = default;
	friend bool operator==(const OidKey&, const OidKey&) = default;
};

// An OID has at most this many components.
constexpr size_t kMaxOidComponents = 128;

// Fills components from a dotted text (one leading "." allowed): decimal
// numbers as they are, names looked up among the children of the node the
// components so far lead to in the MIB node list (the top nodes for the first
// component). False for an unknown name (always without a list), an empty
// component or more than kMaxOidComponents; components then hold what was
// read before.
bool parseOid(std::string_view text, std::vector<uint32_t>& components, PlainObjectList* mibNodes = nullptr);
// Dotted text; with a MIB node list each component that continues the path
// through the tree is written as its node's name, the rest as numbers.
std::string oidToText(const std::vector<uint32_t>& components, PlainObjectList* mibNodes = nullptr);
