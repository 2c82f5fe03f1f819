// OID values, OID texts with MIB names, and the "snmp oid" convertor.
#include "base/convert/oid.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/convert/ascii_chars.h"
#include "base/convert/factories.h"
#include "base/convert/mib_value_convertor.h"
#include "base/object/base_object.h"

namespace {

// A whole decimal component that fits 32 bits.
bool readNumber(std::string_view text, uint32_t& value)
{
	if (text.empty() || !std::all_of(text.begin(), text.end(), ascii::isDigit))
		return false;
	uint64_t v = 0;
	for (char c : text) {
		v = v * 10 + unsigned(c - '0');
		if (v > 0xffffffffu)
			return false;
	}
	value = uint32_t(v);
	return true;
}

void appendNumbers(std::string& out, const std::vector<uint32_t>& components, size_t from)
{
	for (size_t i = from; i < components.size(); ++i) {
		if (i)
			out += '.';
		out += std::to_string(components[i]);
	}
}

// The loaded MIB tree as the node list gives it: a node's children are its
// childrenIDs, in that order; the top nodes are those without a parent, in
// list order. The first match wins.
class MibTree {
public:
	using TopCache = std::optional<std::vector<uint32_t>>;
	// topCache, when given, keeps the top nodes' ids between calls; the owner
	// resets it whenever the list changes.
	MibTree(PlainObjectList* nodes, TopCache* topCache) : nodes_(nodes), topCache_(topCache) {}

	// The child of parent (null: a top node) with that last component.
	const BaseObject* child(const BaseObject* parent, uint32_t oid) const
	{
		return findChild(parent, [oid](const MibNodeView& n) { return n.oid() == oid; });
	}
	const BaseObject* childNamed(const BaseObject* parent, std::string_view name) const
	{
		return findChild(parent, [name](const MibNodeView& n) { return n.name() == name; });
	}

private:
	template <class Match>
	const BaseObject* findChild(const BaseObject* parent, Match match) const
	{
		if (!parent) {
			for (uint32_t id : tops())
				if (const BaseObject* n = nodes_->find(id); n && match(MibNodeView(n)))
					return n;
			return nullptr;
		}
		for (uint32_t id : MibNodeView(parent).childrenIds())
			if (const BaseObject* n = nodes_->find(id); n && match(MibNodeView(n)))
				return n;
		return nullptr;
	}

	const std::vector<uint32_t>& tops() const
	{
		TopCache& cache = topCache_ ? *topCache_ : scratch_;
		if (cache)
			return *cache;
		std::vector<uint32_t>& out = cache.emplace();
		for (const BaseObject* n = nodes_->next(nullptr); n; n = nodes_->next(n))
			if (MibNodeView(n).parentId() == BADID)
				out.push_back(n->id);
		return out;
	}

	PlainObjectList* nodes_;
	TopCache* topCache_;
	mutable TopCache scratch_;
};

bool parseWith(std::string_view text, std::vector<uint32_t>& components, const MibTree* tree)
{
	components.clear();
	if (!text.empty() && text.front() == '.')
		text.remove_prefix(1);
	// The node components[0, walked) lead to (null: the top), walked only
	// when a name needs it: a text of numbers alone, as expressions' reads
	// are, looks up no node. Once a number leaves the tree, no later name
	// can be looked up.
	const BaseObject* node = nullptr;
	size_t walked = 0;
	bool onTree = tree != nullptr;
	for (;;) {
		size_t dot = text.find('.');
		std::string_view part = text.substr(0, dot);
		if (part.empty() || components.size() == kMaxOidComponents)
			return false;
		uint32_t number;
		if (readNumber(part, number)) {
			components.push_back(number);
		} else {
			for (; onTree && walked < components.size(); ++walked) {
				node = tree->child(node, components[walked]);
				onTree = node != nullptr;
			}
			if (!onTree)
				return false;
			node = tree->childNamed(node, part);
			if (!node)
				return false;
			components.push_back(MibNodeView(node).oid());
			++walked;
		}
		if (dot == std::string_view::npos)
			return true;
		text.remove_prefix(dot + 1);
	}
}

// A name that reads back as this very node: not empty, not a number, no
// ".", and the first child of that name.
bool nameReadsBack(const MibTree& tree, const BaseObject* parent, const BaseObject* node, const std::string& name)
{
	uint32_t scratch;
	return !name.empty() && name.find('.') == std::string::npos && !readNumber(name, scratch) &&
		tree.childNamed(parent, name) == node;
}

std::string textWith(const std::vector<uint32_t>& components, const MibTree* tree)
{
	std::string out;
	size_t i = 0;
	if (tree) {
		const BaseObject* parent = nullptr;
		for (; i < components.size(); ++i) {
			const BaseObject* node = tree->child(parent, components[i]);
			if (!node)
				break;
			const std::string& name = MibNodeView(node).name();
			if (!nameReadsBack(*tree, parent, node, name))
				break;
			if (i)
				out += '.';
			out += name;
			parent = node;
		}
	}
	appendNumbers(out, components, i);
	return out;
}

// The value is a std::vector<uint32_t>. Parsing a text with MIB names walks
// the tree, so every text's result is kept until the MIB nodes change.
class SnmpOidConvertor : public IConvertor {
public:
	explicit SnmpOidConvertor(PlainObjectList* mibNodes) : mibNodes_(mibNodes)
	{
		if (mibNodes_)
			listener_ = mibNodes_->addListener([this](uint32_t, BaseObject*) { forget(); });
	}
	~SnmpOidConvertor() override
	{
		// The list may hold the record a while longer: it must not call back.
		if (listener_)
			listener_->callback = nullptr;
	}

	std::string toText(const void* v) const override
	{
		auto t = tree();
		return textWith(components(v), t ? &*t : nullptr);
	}
	void fromText(void* v, const std::string& text) const override
	{
		*static_cast<std::vector<uint32_t>*>(v) = parsed(text).components;
	}
	bool isValid(const std::string& text) const override { return parsed(text).valid; }
	bool isSet(const void* v) const override { return !components(v).empty(); }
	void unset(void* v) const override { static_cast<std::vector<uint32_t>*>(v)->clear(); }
	std::string describe() const override { return "snmp oid"; }
	bool less(const void* a, const void* b) const override { return components(a) < components(b); }

private:
	struct Parsed {
		bool valid = false;
		std::vector<uint32_t> components;  // what the parse read, also when not valid
	};
	// Texts come from clients: past this many the cache starts over rather
	// than grow without end.
	static constexpr size_t kCacheLimit = 4096;

	static const std::vector<uint32_t>& components(const void* v)
	{
		return *static_cast<const std::vector<uint32_t>*>(v);
	}

	std::optional<MibTree> tree() const
	{
		if (!mibNodes_)
			return std::nullopt;
		// Top nodes are kept only while the list reports its changes.
		return MibTree(mibNodes_.get(), listener_ ? &topIds_ : nullptr);
	}

	const Parsed& parsed(const std::string& text) const
	{
		if (auto it = cache_.find(text); it != cache_.end())
			return it->second;
		Parsed p;
		if (text.empty())
			p.valid = true;
		else if (auto t = tree())
			p.valid = parseWith(text, p.components, &*t);
		else
			p.valid = parseWith(text, p.components, nullptr);
		if (cache_.size() >= kCacheLimit)
			cache_.clear();
		return cache_.emplace(text, std::move(p)).first->second;
	}

	void forget()
	{
		cache_.clear();
		topIds_.reset();
	}

	ref<PlainObjectList> mibNodes_;
	ref<ListenerRecord> listener_;
	mutable std::map<std::string, Parsed, std::less<>> cache_;
	mutable MibTree::TopCache topIds_;
};

}  // namespace

OidKey OidKey::parse(std::string_view text)
{
	OidKey key;
	size_t pos = 0;
	while (pos < text.size()) {
		if (text[pos] == '.')
			++pos;
		uint32_t value = 0;
		for (; pos < text.size() && ascii::isDigit(text[pos]); ++pos)
			value = value * 10 + unsigned(text[pos] - '0');  // modulo 2^32, as the numbers are read
		if (pos < text.size())
			++pos;  // whatever ended the component
		key.components.push_back(value);
	}
	return key;
}

const OidKey& OidKey::null()
{
	static const OidKey key = parse("0.0");
	return key;
}

std::string OidKey::text() const
{
	std::string out;
	appendNumbers(out, components, 0);
	return out;
}

bool parseOid(std::string_view text, std::vector<uint32_t>& components, PlainObjectList* mibNodes)
{
	if (!mibNodes)
		return parseWith(text, components, nullptr);
	MibTree tree(mibNodes, nullptr);
	return parseWith(text, components, &tree);
}

std::string oidToText(const std::vector<uint32_t>& components, PlainObjectList* mibNodes)
{
	if (!mibNodes)
		return textWith(components, nullptr);
	MibTree tree(mibNodes, nullptr);
	return textWith(components, &tree);
}

IConvertor* newSnmpOidConvertor(PlainObjectList* mibNodes) { return new SnmpOidConvertor(mibNodes); }
