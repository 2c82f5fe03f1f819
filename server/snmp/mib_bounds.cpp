// Measuring MIB files before the SNMP library reads them.
#include "server/snmp/mib_bounds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/courier/lstream.h"
#include "server/snmp/mib_file_reader.h"

namespace {

// The macros whose "::= { ... }" defines a node; the name before the first
// one of a definition is the node's.
bool definesNode(std::string_view word)
{
	static const std::unordered_set<std::string_view> macros = {"OBJECT", "OBJECT-TYPE", "MODULE-IDENTITY",
		"OBJECT-IDENTITY", "NOTIFICATION-TYPE", "OBJECT-GROUP", "NOTIFICATION-GROUP", "MODULE-COMPLIANCE",
		"AGENT-CAPABILITIES", "TRAP-TYPE"};
	return macros.count(word) != 0;
}
// Clause keywords (SYNTAX, DESCRIPTION, IMPORTS ...) are written in capitals;
// a word with a small letter can name a node.
bool canNameNode(std::string_view word)
{
	return std::any_of(word.begin(), word.end(), [](char c) { return std::islower((unsigned char)c); });
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }
bool isNumber(std::string_view word)
{
	return !word.empty() &&
		std::all_of(word.begin(), word.end(), [](char c) { return std::isdigit((unsigned char)c); });
}

// The words and punctuation of a MIB text in one pass, comments and quoted
// texts left out; stops at the first identifier past the bound.
class Words {
public:
	Words(std::string_view text, uint32_t identifierChars) : text_(text), identifierChars_(identifierChars) {}

	// The next word or punctuation; empty at the end or once a word is too long.
	std::string_view next()
	{
		while (at_ < text_.size()) {
			char c = text_[at_];
			if (c == '\n') {
				line_++;
				at_++;
			} else if (std::isspace(static_cast<unsigned char>(c))) {
				at_++;
			} else if (text_.compare(at_, 2, "--") == 0) {
				skipComment();
			} else if (c == '"') {
				skipQuoted();
			} else if (isWordChar(c)) {
				return word();
			} else if (text_.compare(at_, 3, "::=") == 0) {
				at_ += 3;
				return "::=";
			} else {
				return text_.substr(at_++, 1);
			}
		}
		return {};
	}
	bool tooLong() const { return tooLong_; }
	uint32_t line() const { return line_; }

private:
	// "--" ends at the line's end or at the next "--".
	void skipComment()
	{
		at_ += 2;
		while (at_ < text_.size() && text_[at_] != '\n' && text_.compare(at_, 2, "--") != 0)
			at_++;
		if (at_ < text_.size() && text_[at_] != '\n')
			at_ += 2;
	}
	void skipQuoted()
	{
		for (at_++; at_ < text_.size() && text_[at_] != '"'; at_++)
			if (text_[at_] == '\n')
				line_++;
		at_++;
	}
	std::string_view word()
	{
		size_t start = at_;
		while (at_ < text_.size() && isWordChar(text_[at_]) && text_.compare(at_, 2, "--") != 0)
			at_++;
		if (at_ - start > identifierChars_) {
			tooLong_ = true;
			at_ = text_.size();
			return {};
		}
		return text_.substr(start, at_ - start);
	}

	std::string_view text_;
	uint32_t identifierChars_;
	size_t at_ = 0;
	uint32_t line_ = 1;
	bool tooLong_ = false;
};

// The components of an OID value "{ parent name(n) n ... }" after its "{";
// none when what is in the braces is not an OID value, and then closed
// false when the scan is still inside the braces.
std::vector<std::string_view> oidValue(Words& words, bool& closed)
{
	std::vector<std::string_view> names;  // a number stands as ""
	closed = false;
	for (std::string_view w = words.next(); !w.empty(); w = words.next()) {
		if (w == "}") {
			closed = true;
			return names;
		}
		if (w == "(") {
			if (names.empty() || !isNumber(words.next()) || words.next() != ")")
				return {};
			continue;
		}
		if (!isWordChar(w[0]))
			return {};
		names.push_back(isNumber(w) ? std::string_view() : w);
	}
	return {};
}

using ParentLinks = std::unordered_map<std::string, std::vector<std::pair<std::string, uint32_t>>>;

// Depth of every linked name, parents first and without recursion; the
// first name past the bound or on a cycle, and why; empty when none is.
std::string depthFault(const ParentLinks& parents, uint32_t bound)
{
	enum State : uint8_t { Open, Done };
	std::unordered_map<std::string_view, std::pair<State, uint32_t>> seen;  // state, depth
	auto depthOf = [&](const std::string& name) -> uint32_t {
		auto it = seen.find(name);
		return it == seen.end() ? 1 : it->second.second;  // a name nothing defines is a root
	};
	struct Frame {
		const std::string* name;
		size_t next;  // the parent link to visit next
	};
	std::vector<Frame> stack;
	for (const auto& [start, unused] : parents) {
		if (seen.count(start))
			continue;
		stack.push_back({&start, 0});
		seen[start] = {Open, 0};
		while (!stack.empty()) {
			Frame& top = stack.back();
			const auto& links = parents.at(*top.name);
			if (top.next < links.size()) {
				const std::string& parent = links[top.next++].first;
				auto known = seen.find(parent);
				if (known != seen.end() && known->second.first == Open)
					return "cyclic parents at " + parent;
				if (known == seen.end() && parents.count(parent)) {
					auto key = parents.find(parent);
					seen[key->first] = {Open, 0};
					stack.push_back({&key->first, 0});
				}
				continue;
			}
			uint32_t depth = 0;
			for (const auto& [parent, levels] : links)
				depth = std::max(depth, std::min(depthOf(parent), bound + 1) + levels);
			if (depth > bound)
				return "node " + *top.name + " deeper than " + std::to_string(bound) + " levels";
			seen[*top.name] = {Done, depth};
			stack.pop_back();
		}
	}
	return {};
}

void refuse(const std::string& prefix, const std::string& path, const std::string& why)
{
	zt::logLine(zt::LogLevel::Warning, {}, prefix + "refused " + path + ": " + why);
}

}  // namespace

const MibBounds& mibBounds()
{
	static const MibBounds bounds;
	return bounds;
}

MibTextScan scanMibText(std::string_view text, const MibBounds& bounds)
{
	MibTextScan scan;
	Words words(text, bounds.identifierChars);
	std::string_view before;      // the word before, at the outer level
	std::string_view defined;     // the name of the definition under way
	std::string_view enterprise;  // a trap's enterprise
	int braces = 0;
	for (std::string_view w = words.next(); !w.empty(); w = words.next()) {
		if (w == "{" || w == "}") {
			braces = std::max(0, braces + (w == "{" ? 1 : -1));
			continue;
		}
		if (braces > 0)
			continue;
		if (w == ";")
			defined = {};
		else if (defined.empty() && definesNode(w) && canNameNode(before))
			defined = before;
		else if (before == "ENTERPRISE")
			enterprise = w;
		if (w != "::=") {
			before = isWordChar(w[0]) ? w : std::string_view();
			continue;
		}
		before = {};
		std::string_view value = words.next();
		if (value == "{") {
			bool closed = false;
			std::vector<std::string_view> oid = oidValue(words, closed);
			braces = closed ? 0 : 1;
			if (oid.size() >= 2)
				scan.nodes += uint32_t(oid.size() - 1);
			if (oid.size() >= 2 && !defined.empty()) {
				for (size_t i = 1; i + 1 < oid.size(); i++)
					if (!oid[i].empty())
						scan.links.push_back({std::string(oid[i]), std::string(oid[0]), uint32_t(i)});
				scan.links.push_back({std::string(defined), std::string(oid[0]), uint32_t(oid.size() - 1)});
			}
		} else if (isNumber(value)) {
			// A trap sits two levels below its enterprise (enterprise.0.n).
			scan.nodes++;
			if (!defined.empty())
				scan.links.push_back({std::string(defined), std::string(enterprise), 2});
		}
		defined = {};
		if (scan.nodes > bounds.nodes) {
			scan.refusal = "more than " + std::to_string(bounds.nodes) + " nodes";
			return scan;
		}
	}
	if (words.tooLong())
		scan.refusal = "an identifier longer than " + std::to_string(bounds.identifierChars) + " characters at line " +
			std::to_string(words.line());
	return scan;
}

std::string mibDepthFault(const std::vector<MibParentLink>& links, uint32_t depth)
{
	ParentLinks parents;
	for (const MibParentLink& link : links)
		parents[link.child].emplace_back(link.parent, link.levels);
	return depthFault(parents, depth);
}

std::vector<std::string> mibFilesWithinBounds(const std::vector<std::string>& paths, const MibBounds& bounds,
	const std::string& prefix)
{
	std::vector<std::string> taken;
	ParentLinks parents;
	uint32_t nodes = 0;
	for (const std::string& path : paths) {
		struct stat info {};
		if (::stat(path.c_str(), &info) == 0 && uint64_t(info.st_size) > bounds.fileBytes) {
			refuse(prefix, path, "larger than " + std::to_string(bounds.fileBytes) + " bytes");
			continue;
		}
		std::unique_ptr<MibFile> file = mfopen(path);
		if (!file)
			continue;
		MibTextScan scan = scanMibText(std::string_view(file->bytes.data(), file->size), bounds);
		ParentLinks with = parents;
		for (MibParentLink& link : scan.links)
			with[link.child].emplace_back(std::move(link.parent), link.levels);
		if (scan.refusal.empty())
			scan.refusal = depthFault(with, bounds.depth);
		if (scan.refusal.empty() && nodes + scan.nodes > bounds.nodes)
			scan.refusal = "more than " + std::to_string(bounds.nodes) + " nodes in this load";
		if (!scan.refusal.empty()) {
			refuse(prefix, path, scan.refusal);
			continue;
		}
		parents = std::move(with);
		nodes += scan.nodes;
		taken.push_back(path);
	}
	return taken;
}
