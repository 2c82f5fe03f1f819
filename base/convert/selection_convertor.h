// The selection convertor: a u32 field that holds the id of one entry of an
// object list (an enumeration, or a live map whose entries come, go and are
// renamed) is written and read as that entry's name. Made by
// newSelectionConvertor (factories.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/object/base_object.h"
#include "base/object/convertor.h"

class SelectionConvertor : public IConvertor {
public:
	// Chooses from source through a choice list that follows it and tells
	// this convertor's change signal about every entry added, removed,
	// cleared, or renamed.
	explicit SelectionConvertor(PlainObjectList* source);
	~SelectionConvertor() override;

	// The object-list interface answers the choice list.
	RefObject* queryInterface(uint32_t iid) override;

	// The entry's name; "" for an id the list lacks.
	std::string toText(const void* value) const override;
	// The entry named text (first in list order, exact case); else the
	// number text reads as with "%u" (BADID when none reads).
	void fromText(void* value, const std::string& text) const override;
	// An entry's name, or the number of an entry.
	bool isValid(const std::string& text) const override;
	bool isSet(const void* value) const override;
	void unset(void* value) const override;
	std::string describe() const override { return "selection"; }
	ChangeSignal* choices() const override { return signal_.get(); }
	// By the entries' names as texts.
	bool less(const void* a, const void* b) const override;

	PlainObjectList* choiceList() const { return choiceList_.get(); }

private:
	// The entry text names, or null; number receives what "%u" read of
	// text, numberRead whether it read one.
	BaseObject* match(const std::string& text, uint32_t& number, bool& numberRead) const;
	std::string nameOf(uint32_t id) const;

	ref<PlainObjectList> choiceList_;
	ref<ChangeSignal> signal_;
	// Last, so that it goes first: no event reaches a half-destroyed convertor.
	ref<ListenerRecord> subscription_;
};
