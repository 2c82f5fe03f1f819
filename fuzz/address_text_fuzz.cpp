// Address, network, range, MAC, physical-address and OID texts come from
// clients, stored objects and imports; display hints and SNMP values from
// loaded MIB files and agents. Any of them must be read or refused without a
// crash, and what reads must print to a text that reads back to the same
// value wherever the text forms allow it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/convert/address_convertors.h"
#include "base/convert/factories.h"
#include "base/convert/mib_value_convertor.h"
#include "base/convert/oid.h"
#include "base/object/registry.h"
#include "base/schema/registration.h"
#include "base/schema/rule_types.h"

namespace {

#define CHECK(cond)                                                                                                    \
	do {                                                                                                               \
		if (!(cond))                                                                                                   \
			std::abort();                                                                                              \
	} while (0)

// A small MIB tree: iso.org.dod.internet.mgmt.mib-2 with a few children,
// one of them sharing a name with a sibling.
class MibList : public PlainObjectList {
public:
	BaseObject* find(uint32_t id) const override
	{
		auto it = nodes_.find(id);
		return it == nodes_.end() ? nullptr : it->second.get();
	}
	BaseObject* next(const BaseObject* e) const override
	{
		auto it = e ? nodes_.upper_bound(e->id) : nodes_.begin();
		return it == nodes_.end() ? nullptr : it->second.get();
	}
	void add(uint32_t id, const char* name, uint32_t oid, uint32_t parent = BADID)
	{
		auto* n = new MibNode;
		n->id = id;
		n->name = name;
		n->oid = oid;
		n->parentID = parent;
		nodes_[id] = n;
		if (parent != BADID)
			static_cast<MibNode*>(nodes_.at(parent).get())->childrenIDs.push_back(id);
	}

private:
	std::map<uint32_t, ref<BaseObject>> nodes_;
};

struct Setup {
	Setup()
	{
		registerRootTypes(reg);
		registerMibNode(reg);
		mibs = new MibList;
		mibs->add(1, "iso", 1);
		mibs->add(2, "org", 3, 1);
		mibs->add(3, "dod", 6, 2);
		mibs->add(4, "internet", 1, 3);
		mibs->add(5, "mgmt", 2, 4);
		mibs->add(6, "mib-2", 1, 5);
		mibs->add(7, "system", 1, 6);
		mibs->add(8, "twin", 7, 6);
		mibs->add(9, "twin", 8, 6);
		mibs->add(10, "9", 9, 6);
		for (auto [single, network] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}})
			ranges.push_back(newIpRangeConvertor(single, network));
		oidPlain = newSnmpOidConvertor();
		oidNamed = newSnmpOidConvertor(mibs.get());
		node = new MibNode;
	}

	ObjectBase reg;
	ref<MibList> mibs;
	ref<IConvertor> ip = newIpConvertor();
	ref<IConvertor> network = newNetworkConvertor();
	std::vector<ref<IConvertor>> ranges;
	ref<IConvertor> ipv6 = newIpv6Convertor();
	ref<IConvertor> mac = newMacConvertor();
	ref<IConvertor> physAddr = newPhysAddrConvertor();
	ref<IConvertor> oidPlain;
	ref<IConvertor> oidNamed;
	ref<MibNode> node;
};

// Whatever c accepts, it stores, writes, accepts again and reads back alike.
template <class V>
void roundTrip(const IConvertor& c, const std::string& text, V value)
{
	if (!c.isValid(text))
		return;
	c.fromText(&value, text);
	std::string written = c.toText(&value);
	CHECK(c.isValid(written));
	V again = value;
	c.unset(&again);
	c.fromText(&again, written);
	CHECK(again == value);
	CHECK(!c.less(&value, &again) && !c.less(&again, &value));
}

void addresses(Setup& s, const std::string& text)
{
	uint32_t a = 0;
	if (parseIpv4(text, a)) {
		uint32_t b = ~a;
		CHECK(parseIpv4(ipToText(a), b) && b == a);
	}
	roundTrip<uint32_t>(*s.ip, text, 0);

	uint32_t mask = 0;
	if (parseMask(text, mask))
		(void)prefixText(mask);

	// A network writes a prefix only for a contiguous mask; only then does
	// its text read back.
	IpRange n{};
	if (parseNetwork(text, n) && !prefixText(n.second).empty()) {
		IpRange back{};
		CHECK(parseNetwork(networkToText(n), back) && back == n);
		if (s.network->isValid(text))
			roundTrip<IpRange>(*s.network, text, IpRange{});
	}
	for (const auto& c : s.ranges)
		roundTrip<IpRange>(*c, text, IpRange{1, 2});

	roundTrip<Ip6>(*s.ipv6, text, Ip6{});
	roundTrip<Bytes>(*s.mac, text, Bytes("junk"));
	roundTrip<Bytes>(*s.physAddr, text, Bytes("junk"));
	Bytes raw;
	(void)parsePhysAddr(text, raw);
	(void)macToText(text);
	(void)physAddrToText(text);
}

void oids(Setup& s, const std::string& text)
{
	OidKey key = OidKey::parse(text);
	CHECK(OidKey::parse(key.text()) == key);

	std::vector<uint32_t> components;
	if (parseOid(text, components))
		CHECK(components.size() <= kMaxOidComponents && oidToText(components) == OidKey{components}.text());
	(void)parseOid(text, components, s.mibs.get());
	roundTrip<std::vector<uint32_t>>(*s.oidPlain, text, {});
	roundTrip<std::vector<uint32_t>>(*s.oidNamed, text, {});

	// Any components, written with names where the tree has them, read back.
	std::vector<uint32_t> any(text.size() / 4);
	if (!any.empty())
		std::memcpy(any.data(), text.data(), any.size() * 4);
	for (auto& c : any)
		c %= 12;  // small numbers meet the tree
	std::string named = s.oidNamed->toText(&any);
	if (any.size() <= kMaxOidComponents) {
		std::vector<uint32_t> back;
		CHECK(s.oidNamed->isValid(named));
		s.oidNamed->fromText(&back, named);
		CHECK(back == any);
	}
}

// First byte: the node's syntax; then the hint up to a NUL; the rest is the value.
void mibValue(Setup& s, const std::string& text)
{
	if (text.empty())
		return;
	static const uint32_t kTypes[] = {MIB_OCTET_STRING, MIB_INTEGER, MIB_INTEGER32, 7};
	s.node->type = kTypes[uint8_t(text[0]) % 4];
	size_t nul = text.find('\0', 1);
	s.node->hint = text.substr(1, nul == std::string::npos ? std::string::npos : nul - 1);
	std::string value = nul == std::string::npos ? std::string() : text.substr(nul + 1);
	s.node->enumIDs = {1, 5};
	s.node->enumStrings = {"one"};

	ref<IConvertor> c = newMibValueConvertor(s.node.get());
	if (s.node->type == MIB_OCTET_STRING) {
		(void)c->toText(&value);
	} else {
		uint32_t v = 0;
		std::memcpy(&v, value.data(), std::min<size_t>(4, value.size()));
		(void)c->toText(&v);
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Setup* setup = new Setup;  // one registry and tree for the whole run
	std::string text(reinterpret_cast<const char*>(data), size);
	addresses(*setup, text);
	oids(*setup, text);
	mibValue(*setup, text);
	return 0;
}
