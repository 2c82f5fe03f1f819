/*
 * A byte-by-byte state machine that accepts input cut at any point, since its progress sits in
 * members. follow skips plain text and passes other bytes to step, which moves between states
 * mostly through begin and end. Positions rely on followed_ being raised only after step, so that
 * openedAt_ is the offset of the '<' itself.
 */
#include "server/xmlimport/markup_scan.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kTagNameShown = 64;
constexpr std::string_view kCDataOpening = "[CDATA[";
constexpr std::string_view kCommentOpening = "--";

bool endsName(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; }

}  // namespace

bool MarkupScan::follow(const char* data, size_t n)
{
	const char* p = data;
	const char* stop = data + n;
	while (p < stop) {
		if (state_ == State::Text) {
			// Character data goes by at memchr's pace.
			const auto* lt = static_cast<const char*>(std::memchr(p, '<', size_t(stop - p)));
			if (!lt) {
				followed_ += uint64_t(stop - p);
				return true;
			}
			followed_ += uint64_t(lt - p);
			p = lt;
		}
		step(*p++);
		followed_++;
		// The count includes the '<': with a bound of 4, "<abcd" fails at its fifth byte.
		if (kind_ != Kind::None && followed_ - openedAt_ > maxMarkup_)
			return false;
	}
	return true;
}

void MarkupScan::begin(State state, Kind kind)
{
	state_ = state;
	kind_ = kind;
	// Forgets the opening's own bytes, so that the dashes of "<!-->" cannot also serve as its
	// closing ones.
	last_[0] = last_[1] = 0;
}

void MarkupScan::end()
{
	state_ = State::Text;
	kind_ = Kind::None;
	quote_ = 0;
	brackets_ = 0;
	naming_ = false;
}

bool MarkupScan::quoted(char c)
{
	if (quote_) {
		if (c == quote_)
			quote_ = 0;
		return true;
	}
	if (c != '"' && c != '\'')
		return false;
	quote_ = c;
	return true;
}

void MarkupScan::step(char c)
{
	char before = last_[1];
	bool twice = last_[0] == last_[1];
	last_[0] = last_[1];
	last_[1] = c;
	switch (state_) {
	case State::Text:  // c is '<'
		begin(State::Opened, Kind::Tag);
		openedAt_ = followed_;
		tagName_.clear();
		return;
	case State::Opened:
		if (c == '!') {
			begin(State::Bang, Kind::Declaration);
			opening_.clear();
		} else if (c == '?') {
			begin(State::Instruction, Kind::Instruction);
		} else {
			begin(State::Tag, Kind::Tag);
			naming_ = true;
			if (c != '/')  // an end tag's name follows its slash
				step(c);
		}
		return;
	case State::Bang:
		opening_ += c;
		if (opening_ == kCommentOpening)
			begin(State::Comment, Kind::Comment);
		else if (opening_ == kCDataOpening)
			begin(State::CData, Kind::None);  // character data: the field's bound counts it
		else if (!kCDataOpening.starts_with(opening_) && !kCommentOpening.starts_with(opening_)) {
			// The byte that ruled out both openings is taken again as declaration content, as it
			// may be a quote or the closing '>'.
			state_ = State::Declaration;
			step(c);
		}
		return;
	case State::Tag:
		if (naming_ && endsName(c))
			naming_ = false;
		else if (naming_ && tagName_.size() < kTagNameShown)
			tagName_ += c;
		if (!quoted(c) && c == '>')
			end();
		return;
	case State::Comment:
		if (c == '>' && before == '-' && twice)
			end();
		return;
	case State::Instruction:
		if (c == '>' && before == '?')
			end();
		return;
	case State::CData:
		if (c == '>' && before == ']' && twice)
			end();
		return;
	case State::Declaration:
		if (quoted(c))
			return;
		// A '>' inside the internal subset ends an inner declaration, not this one, so only one at
		// depth 0 counts; quoted brackets were passed over above.
		if (c == '[')
			brackets_++;
		else if (c == ']' && brackets_ > 0)
			brackets_--;
		else if (c == '>' && brackets_ == 0)
			end();
		return;
	}
}
