#include "base/convert/selection_convertor.h"

#include <list>
#include <map>

#include "base/convert/factories.h"
#include "base/convert/scalar_convertors.h"
#include "base/object/check.h"

namespace {

// Object-list events (the same codes the maps send).
constexpr uint32_t kAdded = 0;
constexpr uint32_t kChanged = 1;
constexpr uint32_t kRemoved = 2;
constexpr uint32_t kCleared = 3;

class ChoiceListener;
using ListenerLinks = std::list<ChoiceListener*>;

// A listener of a choice list: holding it is the subscription, and the last
// release unlinks it.
class ChoiceListener : public ListenerRecord {
public:
	ChoiceListener(Callback callback, ListenerLinks& links) : ListenerRecord(std::move(callback)), links_(&links)
	{
		position_ = links.insert(links.end(), this);
	}
	~ChoiceListener() override { unlink(); }

	void unlink()
	{
		if (links_)
			links_->erase(position_);
		links_ = nullptr;
	}
	bool linked() const { return links_ != nullptr; }
	ListenerLinks::iterator position() const { return position_; }

private:
	ListenerLinks* links_;
	ListenerLinks::iterator position_;
};

// The list a selection chooses from: the source list itself for every
// lookup, plus a cache of the entries' names, so that of all the changes of
// an entry only those that touch its name reach the selection's listeners.
class EnumChoiceList : public PlainObjectList {
public:
	explicit EnumChoiceList(PlainObjectList* source) : source_(source)
	{
		sourceRecord_ = source_->addListener([this](uint32_t event, BaseObject* entry) { onSource(event, entry); });
	}
	~EnumChoiceList() override
	{
		sourceRecord_.reset();
		names_.clear();
		// Records still held elsewhere outlive the list: cut them loose.
		while (!listeners_.empty())
			listeners_.front()->unlink();
	}

	BaseObject* find(uint32_t id) const override { return source_->find(id); }
	std::string nameOf(const BaseObject* element) const override { return source_->nameOf(element); }
	BaseObject* next(const BaseObject* element) const override { return source_->next(element); }
	uint32_t count() const override { return source_->count(); }
	ref<ListenerRecord> addListener(ListenerRecord::Callback callback) override
	{
		if (!callback)
			return {};
		return ref<ListenerRecord>(new ChoiceListener(std::move(callback), listeners_));
	}

private:
	void onSource(uint32_t event, BaseObject* entry)
	{
		switch (event) {
		case kChanged:
			if (entry) {
				auto it = names_.find(entry->id);
				if (it != names_.end() && it->second == entry->name)
					return;
				names_[entry->id] = entry->name;
			}
			break;
		case kAdded:
			if (entry)
				names_[entry->id] = entry->name;
			break;
		case kRemoved:
			if (entry)
				names_.erase(entry->id);
			break;
		case kCleared:
			names_.clear();
			break;
		default:
			break;
		}
		fire(event, entry);
	}

	// Calls every listener in order. Each record is held while it is called
	// and its successor read afterwards, so a callback may drop its own
	// record or any other.
	void fire(uint32_t event, BaseObject* entry)
	{
		ref<EnumChoiceList> keep(this);
		for (auto it = listeners_.begin(); it != listeners_.end();) {
			ref<ChoiceListener> record(*it);
			record->callback(event, entry);
			if (!record->linked())
				break;
			it = std::next(record->position());
		}
	}

	ref<PlainObjectList> source_;
	std::map<uint32_t, std::string> names_;  // entry id -> name last forwarded
	ListenerLinks listeners_;
	ref<ListenerRecord> sourceRecord_;
};

}  // namespace

IConvertor* newSelectionConvertor(PlainObjectList* source) { return new SelectionConvertor(source); }

SelectionConvertor::SelectionConvertor(PlainObjectList* source)
{
	WDX_ASSERT(source != nullptr);
	choiceList_ = new EnumChoiceList(source);
	signal_ = new ChangeSignal;
	// The event code is the argument: whatever happened, the texts may differ now.
	subscription_ = choiceList_->addListener([this](uint32_t event, BaseObject*) { signal_->emit(event); });
}

SelectionConvertor::~SelectionConvertor() { subscription_.reset(); }

RefObject* SelectionConvertor::queryInterface(uint32_t iid)
{
	return iid == IID_OBJECT_LIST ? choiceList_.get() : nullptr;
}

std::string SelectionConvertor::nameOf(uint32_t id) const
{
	BaseObject* entry = choiceList_->find(id);
	return entry ? choiceList_->nameOf(entry) : std::string();
}

BaseObject* SelectionConvertor::match(const std::string& text, uint32_t& number, bool& numberRead) const
{
	for (BaseObject* entry = choiceList_->next(nullptr); entry; entry = choiceList_->next(entry))
		if (choiceList_->nameOf(entry) == text)
			return entry;
	// As "%u" reads it: blanks and a sign are taken, trailing text ignored.
	numberRead = scanNumbers(text, "%u", {&number, 1}) == 1;
	return numberRead ? choiceList_->find(number) : nullptr;
}

std::string SelectionConvertor::toText(const void* value) const { return nameOf(*static_cast<const uint32_t*>(value)); }

void SelectionConvertor::fromText(void* value, const std::string& text) const
{
	uint32_t number = BADID;
	bool numberRead = false;
	BaseObject* entry = match(text, number, numberRead);
	*static_cast<uint32_t*>(value) = entry ? entry->id : numberRead ? number : BADID;
}

bool SelectionConvertor::isValid(const std::string& text) const
{
	uint32_t number;
	bool numberRead = false;
	return match(text, number, numberRead) != nullptr;
}

bool SelectionConvertor::isSet(const void* value) const
{
	return choiceList_->find(*static_cast<const uint32_t*>(value)) != nullptr;
}

void SelectionConvertor::unset(void* value) const { *static_cast<uint32_t*>(value) = 0; }

bool SelectionConvertor::less(const void* a, const void* b) const
{
	return nameOf(*static_cast<const uint32_t*>(a)) < nameOf(*static_cast<const uint32_t*>(b));
}
