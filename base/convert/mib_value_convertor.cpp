// The MIB value convertor and the generic view of a "Mib Node".
#include "base/convert/mib_value_convertor.h"

#include <algorithm>
#include <type_traits>

#include "base/convert/ascii_chars.h"
#include "base/convert/factories.h"
#include "base/convert/scalar_convertors.h"
#include "base/convert/time_convertors.h"
#include "base/object/interface.h"

namespace {

// Which type codes keep a value in storage of type T (values.h).
template <class T>
bool storageMatches(uint32_t typeCode)
{
	if constexpr (std::is_same_v<T, uint32_t>)
		return typeCode == PROP_U32 || typeCode == PROP_ID || typeCode == PROP_COLOR || typeCode == PROP_DATE ||
			typeCode == PROP_IP;
	else if constexpr (std::is_same_v<T, std::vector<uint32_t>>)
		return typeCode == PROP_U32_LIST || typeCode == PROP_IP_LIST;
	else if constexpr (std::is_same_v<T, std::string>)
		return typeCode == PROP_STRING || typeCode == PROP_RAW;
	else if constexpr (std::is_same_v<T, std::vector<std::string>>)
		return typeCode == PROP_STRING_LIST;
	else
		return false;
}

const std::string kNoText;
const std::vector<uint32_t> kNoNumbers;
const std::vector<std::string> kNoTexts;

// How many decimal places a hint such as "d-2" gives: its tail read as
// sscanf's "%d" must be negative. Hints come from loaded MIB files: beyond 18
// places (far more than a 32-bit value has digits) the count is held at 18.
unsigned decimalPlaces(const std::string& hint)
{
	constexpr unsigned kMaxPlaces = 18;
	if (hint.size() < 2)
		return 0;
	size_t i = 1;
	while (i < hint.size() && ascii::isSpace(hint[i]))
		++i;
	if (i >= hint.size() || hint[i] != '-')
		return 0;
	++i;
	if (i >= hint.size() || !ascii::isDigit(hint[i]))
		return 0;
	uint64_t n = 0;
	for (; i < hint.size() && ascii::isDigit(hint[i]); ++i)
		n = std::min<uint64_t>(n * 10 + unsigned(hint[i] - '0'), kMaxPlaces);
	return unsigned(n);
}

// The fixed-point text with scale 10^places: the value's integer part and
// the fraction; a negative value keeps its sign even when its integer part
// is 0 ("-0.05").
std::string fixedText(int32_t value, unsigned places)
{
	uint64_t scale = 1;
	for (unsigned i = 0; i < places; ++i)
		scale *= 10;
	uint64_t magnitude = value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value);
	return (value < 0 ? "-" : "") + std::to_string(magnitude / scale) + fractionText(magnitude, scale);
}

// An OCTET STRING through its display hint, spec by spec: optional "*"
// (ignored), a length, a format letter, an optional separator and an
// optional terminator (dropped). The last spec applies to what remains.
std::string octetText(const std::string& value, const std::string& hint)
{
	size_t length = 255;
	char format = 'a';
	char separator = 0;
	bool hasSeparator = false;
	size_t h = 0;
	std::string out;
	auto plain = [&](size_t at) { return hint[at] != '*' && !ascii::isDigit(hint[at]); };

	for (size_t i = 0; i < value.size();) {
		// A zero length with no hint left would never move on.
		if (h >= hint.size() && length == 0)
			break;
		if (hasSeparator)
			out += separator;
		if (h < hint.size()) {
			if (hint[h] == '*')
				++h;
			if (h < hint.size() && ascii::isDigit(hint[h])) {
				length = 0;
				for (; h < hint.size() && ascii::isDigit(hint[h]); ++h)
					length = std::min<size_t>(length * 10 + size_t(hint[h] - '0'), 0xffffffff);
			}
			if (h < hint.size())
				format = hint[h++];
			if (h >= hint.size()) {
				hasSeparator = false;
			} else if (plain(h)) {
				separator = hint[h++];
				hasSeparator = true;
				if (h < hint.size() && plain(h))
					++h;  // terminator
			}
		}
		size_t take = std::min(length, value.size() - i);
		if (take == 0)
			continue;  // a zero length: only the hint moves on
		std::string_view part(value.data() + i, take);
		i += take;
		uint32_t base = 0;
		switch (format) {
		case 'a':
		case 't':
			out.append(part);
			continue;
		case 'd':
			base = 10;
			break;
		case 'x':
			base = 16;
			break;
		case 'o':
			base = 8;
			break;
		case 'b':
			base = 2;
			break;
		default:
			continue;
		}
		uint32_t number = 0;
		for (size_t k = 0; k < std::min<size_t>(take, 4); ++k)
			number = number << 8 | uint8_t(part[k]);
		out += toBaseText(number, base);
	}
	return out;
}

std::string numberText(uint32_t value, const MibNodeView& node)
{
	const std::string& hint = node.hint();
	uint32_t base = 10;
	if (!hint.empty()) {
		if (hint[0] == 'b')
			base = 2;
		else if (hint[0] == 'o')
			base = 8;
		else if (hint[0] == 'x')
			base = 16;
	}
	const auto& ids = node.enumIds();
	const auto& strings = node.enumStrings();
	auto it = std::find(ids.begin(), ids.end(), value);
	if (it != ids.end() && size_t(it - ids.begin()) < strings.size())
		return strings[it - ids.begin()] + " (" + toDecimalText(int32_t(value)) + ")";
	if (unsigned places = decimalPlaces(hint))
		return fixedText(int32_t(value), places);
	uint32_t type = node.type();
	if ((type == MIB_INTEGER || type == MIB_INTEGER32) && int32_t(value) < 0)
		return toDecimalText(int32_t(value));
	return toBaseText(value, base);
}

// Output-only: the value is a std::string for an OCTET STRING node, a u32
// for any other.
class MibValueConvertor : public IConvertor {
public:
	explicit MibValueConvertor(BaseObject* node) : node_(node) {}

	std::string toText(const void* v) const override
	{
		MibNodeView node(node_.get());
		if (node.type() == MIB_OCTET_STRING)
			return octetText(*static_cast<const std::string*>(v), node.hint());
		return numberText(*static_cast<const uint32_t*>(v), node);
	}
	bool isValid(const std::string&) const override { return true; }
	void unset(void* v) const override
	{
		if (MibNodeView(node_.get()).type() == MIB_OCTET_STRING)
			static_cast<std::string*>(v)->clear();
		else
			*static_cast<uint32_t*>(v) = 0;
	}
	std::string describe() const override { return "mib value"; }
	bool less(const void* a, const void* b) const override
	{
		uint32_t type = MibNodeView(node_.get()).type();
		if (type == MIB_OCTET_STRING)
			return *static_cast<const std::string*>(a) < *static_cast<const std::string*>(b);
		uint32_t x = *static_cast<const uint32_t*>(a);
		uint32_t y = *static_cast<const uint32_t*>(b);
		if (type == MIB_INTEGER || type == MIB_INTEGER32)
			return int32_t(x) < int32_t(y);
		return x < y;
	}

private:
	ref<BaseObject> node_;
};

}  // namespace

template <class T>
const T* MibNodeView::field(const char* fieldName) const
{
	if (!node_)
		return nullptr;
	const ObjectInterface* iface = node_->getInterface();
	if (!iface)
		return nullptr;
	const ObjectProperty* p = iface->findProperty(fieldName);
	if (!p || !storageMatches<T>(p->type))
		return nullptr;
	return static_cast<const T*>(p->valueIn(node_));
}

const std::string& MibNodeView::name() const { return node_ ? node_->name : kNoText; }

uint32_t MibNodeView::parentId() const
{
	const auto* v = field<uint32_t>("parentID");
	return v ? *v : BADID;
}

const std::vector<uint32_t>& MibNodeView::childrenIds() const
{
	const auto* v = field<std::vector<uint32_t>>("childrenIDs");
	return v ? *v : kNoNumbers;
}

uint32_t MibNodeView::oid() const
{
	const auto* v = field<uint32_t>("oid");
	return v ? *v : 0;
}

uint32_t MibNodeView::type() const
{
	const auto* v = field<uint32_t>("type");
	return v ? *v : 0;
}

const std::string& MibNodeView::hint() const
{
	const auto* v = field<std::string>("hint");
	return v ? *v : kNoText;
}

const std::vector<uint32_t>& MibNodeView::enumIds() const
{
	const auto* v = field<std::vector<uint32_t>>("enumIDs");
	return v ? *v : kNoNumbers;
}

const std::vector<std::string>& MibNodeView::enumStrings() const
{
	const auto* v = field<std::vector<std::string>>("enumStrings");
	return v ? *v : kNoTexts;
}

IConvertor* newMibValueConvertor(BaseObject* mibNode) { return new MibValueConvertor(mibNode); }
