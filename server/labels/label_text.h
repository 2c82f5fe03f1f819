// LabelText: a label text split into its literal parts and its bracketed
// expressions once, for every label of the same text: ten thousand drawn
// devices with the default label keep one copy of the text and its parts,
// each label only its own values. LabelTexts finds the live split of a text.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "server/calc/calc_language.h"
#include "server/calc/pointer_index.h"

class LabelTexts;

class LabelText : public RefObject {
public:
	struct Bracket {
		std::string source;      // with its brackets: what shows when it does not parse
		ref<ParsedExpr> parsed;  // the language's parse of what is between them
	};

	// A ']' inside a string literal belongs to the expression; backslashes
	// mean nothing here. An unclosed '[' and what follows stay literal.
	LabelText(CalcLanguage& language, const std::string& text);
	~LabelText() override;

	// literals[i] goes before brackets[i]; the last literal ends the text.
	std::vector<std::string> literals;
	std::vector<Bracket> brackets;

private:
	friend class LabelTexts;
	LabelTexts* index_ = nullptr;  // while LabelTexts finds it
	std::pair<CalcLanguage*, std::string> key_;
};

// The splits of the texts some label holds, by language and text; a split
// leaves when its last label goes. It must outlive the splits it hands out
// or let them go first (the destructor detaches those still alive).
class LabelTexts {
public:
	LabelTexts() = default;
	~LabelTexts();
	LabelTexts(const LabelTexts&) = delete;
	LabelTexts& operator=(const LabelTexts&) = delete;

	ref<LabelText> split(CalcLanguage& language, const std::string& text);
	size_t liveTexts() const { return texts_.size(); }

private:
	friend class LabelText;
	struct ByText {
		using Key = std::pair<CalcLanguage*, std::string>;
		static const Key& key(const LabelText& text) { return text.key_; }
		static size_t hash(const Key& key)
		{
			return std::hash<std::string>{}(key.second) ^ std::hash<const void*>{}(key.first);
		}
	};
	// Each text once: the index holds the splits, which carry their key.
	PointerIndex<LabelText, ByText> texts_;
};
