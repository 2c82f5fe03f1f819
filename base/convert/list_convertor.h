// The list convertor: a whole list field (numbers, addresses, texts, MAC
// addresses, ranges, colours) as one text, each element written and read by
// an element convertor, the list storage reached through a ListAdapter.
// The adapters and the convertor are made by the factories in factories.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/convertor.h"

// Access to one kind of list storage. Elements travel through scratch
// elements of the element convertor's storage kind, made and freed here.
class ListAdapter : public RefObject {
public:
	// A fresh, zeroed element; give it back with freeElement.
	virtual void* newElement() const = 0;
	virtual void freeElement(void* element) const = 0;
	virtual uint32_t size(const void* list) const = 0;
	// Copies element index into element; an index at or past the end leaves
	// element as it was.
	virtual void elementAt(const void* list, uint32_t index, void* element) const = 0;
	virtual void clear(void* list) const = 0;
	// Appends a copy of element.
	virtual void append(void* list, const void* element) const = 0;
};

class ListConvertor : public IConvertor {
public:
	// Separator "\r\n" with column, ", " without. firstOnly: the text is the
	// first non-empty element text, and reading takes one element.
	ListConvertor(ListAdapter* adapter, IConvertor* element, bool column, bool firstOnly);

	std::string toText(const void* value) const override;
	void fromText(void* value, const std::string& text) const override;
	bool isValid(const std::string& text) const override;
	bool isSet(const void* value) const override;
	// Leaves the list as it is: a list has no empty value to go back to.
	void unset(void*) const override {}
	std::string describe() const override { return element_->describe(); }
	ChangeSignal* choices() const override { return element_->choices(); }
	bool less(const void* a, const void* b) const override;

private:
	// The text cut at every occurrence of the separator; "" is one piece.
	std::vector<std::string> pieces(const std::string& text) const;

	ref<ListAdapter> adapter_;
	ref<IConvertor> element_;
	std::string separator_;
	bool firstOnly_;
};
