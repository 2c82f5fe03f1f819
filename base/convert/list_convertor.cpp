#include "base/convert/list_convertor.h"

#include <algorithm>

#include "base/convert/factories.h"
#include "base/object/values.h"

namespace {

// The adapters over std::vector storage: u32 (numbers, IPv4 addresses,
// colours), u64, IpRange pairs (ranges and networks) and strings.
template <class Element>
class VectorAdapter : public ListAdapter {
	using List = std::vector<Element>;

public:
	void* newElement() const override { return new Element(); }
	void freeElement(void* element) const override { delete static_cast<Element*>(element); }
	uint32_t size(const void* list) const override { return uint32_t(static_cast<const List*>(list)->size()); }
	void elementAt(const void* list, uint32_t index, void* element) const override
	{
		const List& l = *static_cast<const List*>(list);
		if (index < l.size())
			*static_cast<Element*>(element) = l[index];
	}
	void clear(void* list) const override { static_cast<List*>(list)->clear(); }
	void append(void* list, const void* element) const override
	{
		static_cast<List*>(list)->push_back(*static_cast<const Element*>(element));
	}
};

// MAC address lists: one byte string of 6-byte records (the "macs" of a
// device); an element is a byte string of its own.
class MacListAdapter : public ListAdapter {
	static constexpr size_t kRecord = 6;

public:
	void* newElement() const override { return new Bytes(kRecord, '\0'); }
	void freeElement(void* element) const override { delete static_cast<Bytes*>(element); }
	uint32_t size(const void* list) const override
	{
		return uint32_t(static_cast<const Bytes*>(list)->size() / kRecord);
	}
	void elementAt(const void* list, uint32_t index, void* element) const override
	{
		if (index < size(list))
			static_cast<Bytes*>(element)->assign(*static_cast<const Bytes*>(list), index * kRecord, kRecord);
	}
	void clear(void* list) const override { static_cast<Bytes*>(list)->clear(); }
	// Whatever the element holds goes in: the MAC convertor always gives 6 bytes.
	void append(void* list, const void* element) const override
	{
		*static_cast<Bytes*>(list) += *static_cast<const Bytes*>(element);
	}
};

// One scratch element, given back to its adapter when it goes.
class Scratch {
public:
	explicit Scratch(const ListAdapter& adapter) : adapter_(adapter), element_(adapter.newElement()) {}
	~Scratch() { adapter_.freeElement(element_); }
	Scratch(const Scratch&) = delete;
	Scratch& operator=(const Scratch&) = delete;
	void* get() const { return element_; }

private:
	const ListAdapter& adapter_;
	void* element_;
};

}  // namespace

ListAdapter* newU32ListAdapter() { return new VectorAdapter<uint32_t>; }
ListAdapter* newNumber64ListAdapter() { return new VectorAdapter<uint64_t>; }
ListAdapter* newRangeListAdapter() { return new VectorAdapter<IpRange>; }
ListAdapter* newStringListAdapter() { return new VectorAdapter<std::string>; }
ListAdapter* newMacListAdapter() { return new MacListAdapter; }

IConvertor* newListConvertor(ListAdapter* adapter, IConvertor* element, bool column, bool firstOnly)
{
	return new ListConvertor(adapter, element, column, firstOnly);
}

ListConvertor::ListConvertor(ListAdapter* adapter, IConvertor* element, bool column, bool firstOnly)
	: adapter_(adapter), element_(element), separator_(column ? "\r\n" : ", "), firstOnly_(firstOnly)
{
}

std::string ListConvertor::toText(const void* value) const
{
	std::string text;
	bool previousShown = false;  // whether the text of the element before was not empty
	uint32_t n = adapter_->size(value);
	for (uint32_t i = 0; i < n; i++) {
		// An empty element text gets no separator after it; a non-empty one
		// gets one even when the next element's text turns out empty.
		if (previousShown) {
			if (firstOnly_)
				break;
			text += separator_;
		}
		Scratch element(*adapter_);
		adapter_->elementAt(value, i, element.get());
		std::string piece = element_->toText(element.get());
		previousShown = !piece.empty();
		text += piece;
	}
	return text;
}

std::vector<std::string> ListConvertor::pieces(const std::string& text) const
{
	std::vector<std::string> out;
	size_t start = 0;
	for (size_t at; (at = text.find(separator_, start)) != std::string::npos; start = at + separator_.size())
		out.push_back(text.substr(start, at - start));
	out.push_back(text.substr(start));
	return out;
}

void ListConvertor::fromText(void* value, const std::string& text) const
{
	adapter_->clear(value);
	std::vector<std::string> all = pieces(text);
	size_t taken = firstOnly_ ? 1 : all.size();
	for (size_t i = 0; i < taken; i++) {
		Scratch element(*adapter_);
		element_->fromText(element.get(), all[i]);
		adapter_->append(value, element.get());
	}
}

bool ListConvertor::isValid(const std::string& text) const
{
	std::vector<std::string> all = pieces(text);
	if (firstOnly_ && all.size() > 1)
		return false;
	return std::all_of(all.begin(), all.end(), [this](const std::string& p) { return element_->isValid(p); });
}

bool ListConvertor::isSet(const void* value) const { return adapter_->size(value) != 0; }

bool ListConvertor::less(const void* a, const void* b) const
{
	uint32_t na = adapter_->size(a);
	uint32_t nb = adapter_->size(b);
	for (uint32_t i = 0; i < na && i < nb; i++) {
		Scratch ea(*adapter_);
		Scratch eb(*adapter_);
		adapter_->elementAt(a, i, ea.get());
		adapter_->elementAt(b, i, eb.get());
		if (element_->less(ea.get(), eb.get()))
			return true;
		if (element_->less(eb.get(), ea.get()))
			return false;
	}
	return na < nb;
}
