// Reading a pattern into its automaton (Thompson's construction).
#include "platform/kitbag/pattern_program.h"

#include <algorithm>
#include <cstring>

namespace zt {

namespace {

using Op = PatternProgram::Op;
using ByteSet = std::bitset<256>;

// Patterns are short texts such as "^220" or "link (up|down)"; these limits
// leave every sensible one alone.
constexpr size_t kMaxPatternLength = 4096;
constexpr unsigned kMaxRepeatBound = 255;  // the least upper bound POSIX grants
constexpr unsigned kUnbounded = ~0u;

// A state's exit still to be tied to whatever follows the fragment.
struct Hole {
	uint32_t state;
	bool alt;  // the Split's second exit
};

struct Fragment {
	uint32_t start;
	std::vector<Hole> holes;
};

bool isRepetition(char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// The ASCII members of a named class, as the C locale defines them.
bool inClass(const std::string& name, unsigned char c, bool* known)
{
	*known = true;
	bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
	bool print = c >= 0x20 && c < 0x7f;
	if (name == "alpha")
		return upper || lower;
	if (name == "digit")
		return digit;
	if (name == "alnum")
		return upper || lower || digit;
	if (name == "upper")
		return upper;
	if (name == "lower")
		return lower;
	if (name == "space")
		return c == ' ' || (c >= '\t' && c <= '\r');
	if (name == "blank")
		return c == ' ' || c == '\t';
	if (name == "punct")
		return print && c != ' ' && !upper && !lower && !digit;
	if (name == "print")
		return print;
	if (name == "graph")
		return print && c != ' ';
	if (name == "cntrl")
		return c < 0x20 || c == 0x7f;
	if (name == "xdigit")
		return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
	*known = false;
	return false;
}

class PatternReader {
public:
	PatternReader(const std::string& pattern, std::string* error) : p_(pattern), error_(*error) {}

	std::optional<PatternProgram> read()
	{
		Fragment whole = alternation();
		if (failed())
			return std::nullopt;
		uint32_t match = add({Op::Match});
		if (failed())
			return std::nullopt;
		tie(whole, match);
		program_.start = whole.start;
		return std::move(program_);
	}

private:
	bool failed() const { return !error_.empty(); }
	bool atEnd() const { return at_ >= p_.size(); }

	Fragment fail(const std::string& why)
	{
		if (error_.empty())
			error_ = why;
		return {0, {}};
	}

	uint32_t add(PatternProgram::State s)
	{
		if (program_.states.size() >= PatternProgram::kMaxStates) {
			fail("pattern needs more than " + std::to_string(PatternProgram::kMaxStates) + " matcher states");
			return 0;
		}
		program_.states.push_back(s);
		return uint32_t(program_.states.size() - 1);
	}

	void tie(const Fragment& f, uint32_t to)
	{
		for (const Hole& h : f.holes)
			(h.alt ? program_.states[h.state].alt : program_.states[h.state].next) = to;
	}

	// A state with one exit left open: Byte, Begin or End.
	Fragment single(Op op, uint32_t set = 0)
	{
		uint32_t s = add({op, 0, 0, set});
		return {s, {{s, false}}};
	}

	Fragment bytes(const ByteSet& set)
	{
		program_.sets.push_back(set);
		return single(Op::Byte, uint32_t(program_.sets.size() - 1));
	}

	Fragment empty()
	{
		// A Split whose two exits go to the same place: a state that consumes nothing.
		uint32_t s = add({Op::Split});
		return {s, {{s, false}, {s, true}}};
	}

	Fragment concat(Fragment a, Fragment b)
	{
		tie(a, b.start);
		return {a.start, std::move(b.holes)};
	}

	Fragment alternation()
	{
		Fragment f = sequence();
		while (!failed() && !atEnd() && p_[at_] == '|') {
			at_++;
			Fragment other = sequence();
			uint32_t s = add({Op::Split, f.start, other.start});
			f.start = s;
			f.holes.insert(f.holes.end(), other.holes.begin(), other.holes.end());
		}
		return f;
	}

	Fragment sequence()
	{
		std::optional<Fragment> f;
		while (!failed() && !atEnd() && p_[at_] != '|' && !(p_[at_] == ')' && depth_ > 0)) {
			Fragment next = repeated();
			f = f ? concat(std::move(*f), std::move(next)) : std::move(next);
		}
		return f ? std::move(*f) : empty();
	}

	// An atom with its repetition operators; a bound reads the atom again
	// for every copy it needs, so it must come first.
	Fragment repeated()
	{
		if (isRepetition(p_[at_]))
			return fail(std::string("repetition '") + p_[at_] + "' with nothing before it");
		size_t atomAt = at_;
		Fragment f = atom();
		size_t afterAtom = at_;
		for (bool first = true; !failed() && !atEnd() && isRepetition(p_[at_]); first = false) {
			char op = p_[at_++];
			// A bound copies the atom alone; the operators before it would be lost.
			if (op == '{' && !first)
				return fail("repetition of a repetition");
			if (op == '*')
				f = optional(loop(std::move(f)));
			else if (op == '+')
				f = loop(std::move(f));
			else if (op == '?')
				f = optional(std::move(f));
			else
				f = bounded(std::move(f), atomAt, afterAtom);
		}
		return f;
	}

	// One or more times.
	Fragment loop(Fragment f)
	{
		uint32_t s = add({Op::Split, f.start});
		tie(f, s);
		return {f.start, {{s, true}}};
	}

	// Zero or one time.
	Fragment optional(Fragment f)
	{
		uint32_t s = add({Op::Split, f.start});
		f.holes.push_back({s, true});
		return {s, std::move(f.holes)};
	}

	Fragment bounded(Fragment first, size_t atomAt, size_t afterAtom)
	{
		unsigned low = 0, high = 0;
		if (!bounds(&low, &high))
			return {0, {}};
		size_t resume = at_;
		// Every further copy is the atom read again from its text.
		auto copy = [&] {
			at_ = atomAt;
			Fragment c = atom();
			at_ = afterAtom;
			return c;
		};
		std::optional<Fragment> f;
		auto append = [&](Fragment c) { f = f ? concat(std::move(*f), std::move(c)) : std::move(c); };
		unsigned copies = high == kUnbounded ? std::max(low, 1u) : high;
		for (unsigned i = 0; i < copies && !failed(); i++) {
			Fragment c = i == 0 ? std::move(first) : copy();
			if (high == kUnbounded && i + 1 == copies)
				c = low == 0 ? optional(loop(std::move(c))) : loop(std::move(c));
			else if (i >= low)
				c = optional(std::move(c));
			append(std::move(c));
		}
		at_ = resume;
		// "{0}": the atom read once is left unreachable.
		return f ? std::move(*f) : empty();
	}

	// Reads "{m}", "{m,}", "{,n}" or "{m,n}" after its '{'.
	bool bounds(unsigned* low, unsigned* high)
	{
		auto number = [&](unsigned* value) {
			size_t from = at_;
			unsigned long v = 0;
			for (; !atEnd() && p_[at_] >= '0' && p_[at_] <= '9'; at_++)
				v = std::min(v * 10 + unsigned(p_[at_] - '0'), kMaxRepeatBound + 1ul);
			*value = unsigned(v);
			return at_ > from;
		};
		bool hasLow = number(low);
		*high = *low;
		if (!atEnd() && p_[at_] == ',') {
			at_++;
			if (!number(high))
				*high = kUnbounded;
		} else if (!hasLow) {
			fail(atEnd() ? "unmatched {" : "bad repetition bound");
			return false;
		}
		if (atEnd() || p_[at_] != '}') {
			fail(atEnd() ? "unmatched {" : "bad repetition bound");
			return false;
		}
		at_++;
		if (*low > kMaxRepeatBound || (*high != kUnbounded && *high > kMaxRepeatBound)) {
			fail("repetition bound above " + std::to_string(kMaxRepeatBound));
			return false;
		}
		if (*high < *low) {
			fail("repetition bounds in the wrong order");
			return false;
		}
		return true;
	}

	Fragment atom()
	{
		char c = p_[at_++];
		switch (c) {
		case '(': {
			depth_++;
			Fragment f = alternation();
			depth_--;
			if (failed())
				return f;
			if (atEnd())
				return fail("unmatched (");
			at_++;  // ')'
			return f;
		}
		case '[':
			return bracket();
		case '.': {
			ByteSet any;
			any.set();
			any.reset(0);  // as the C library has it: '.' is not NUL
			return bytes(any);
		}
		case '^':
			return single(Op::Begin);
		case '$':
			return single(Op::End);
		case '\\':
			return escaped();
		default:
			// An unmatched ')' stands for itself, as in the C library.
			return literal(c);
		}
	}

	Fragment literal(char c)
	{
		ByteSet one;
		one.set(uint8_t(c));
		return bytes(one);
	}

	Fragment escaped()
	{
		if (atEnd())
			return fail("trailing backslash");
		char c = p_[at_++];
		// A back-reference needs the text of an earlier group: no automaton
		// matches it, and the C library's backtracking on it takes minutes.
		if (c >= '1' && c <= '9')
			return fail(std::string("back-reference \\") + c + " not allowed");
		// Letters, digits and the C library's own anchors (\` \' \< \>)
		// would mean something else there: refused rather than taken literally.
		if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '0' || std::strchr("`'<>", c))
			return fail(std::string("unknown escape \\") + c);
		return literal(c);
	}

	Fragment bracket()
	{
		ByteSet set;
		bool negate = !atEnd() && p_[at_] == '^';
		if (negate)
			at_++;
		bool first = true;
		while (!failed()) {
			if (atEnd())
				return fail("unmatched [");
			char c = p_[at_];
			if (c == ']' && !first) {
				at_++;
				break;
			}
			first = false;
			if (c == '[' && at_ + 1 < p_.size() && std::strchr(":=.", p_[at_ + 1])) {
				bracketTerm(&set);
				continue;
			}
			at_++;
			unsigned char low = uint8_t(c), high = low;
			if (at_ + 1 < p_.size() && p_[at_] == '-' && p_[at_ + 1] != ']') {
				high = uint8_t(p_[at_ + 1]);
				at_ += 2;
				if (high < low)
					return fail(std::string("range ") + char(low) + "-" + char(high) + " in the wrong order");
			}
			for (unsigned b = low; b <= high; b++)
				set.set(b);
		}
		if (negate)
			set.flip();
		return bytes(set);
	}

	// "[:class:]", or "[=c=]" and "[.c.]" of one character.
	void bracketTerm(ByteSet* set)
	{
		char kind = p_[at_ + 1];
		size_t close = p_.find(std::string{kind, ']'}, at_ + 2);
		if (close == std::string::npos) {
			fail("unmatched [");
			return;
		}
		std::string name = p_.substr(at_ + 2, close - at_ - 2);
		at_ = close + 2;
		if (kind != ':') {
			if (name.size() != 1)
				fail("unknown collating element [" + std::string(1, kind) + name + kind + "]");
			else
				set->set(uint8_t(name[0]));
			return;
		}
		bool known = false;
		for (unsigned b = 0; b < 256; b++)
			if (inClass(name, uint8_t(b), &known))
				set->set(b);
		if (!known)
			fail("unknown character class [:" + name + ":]");
	}

	const std::string& p_;
	std::string& error_;
	size_t at_ = 0;
	int depth_ = 0;  // open groups around the reading position
	PatternProgram program_;
};

}  // namespace

std::optional<PatternProgram> compilePattern(const std::string& pattern, std::string* error)
{
	error->clear();
	if (pattern.size() > kMaxPatternLength) {
		*error = "pattern longer than " + std::to_string(kMaxPatternLength) + " bytes";
		return std::nullopt;
	}
	return PatternReader(pattern, error).read();
}

}  // namespace zt
