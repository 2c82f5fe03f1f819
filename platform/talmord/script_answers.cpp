/*
 * Finds the canned output for a script by walking the file text line by line, decoding the part
 * before the first tab and comparing it with the script asked for. Only then is the output decoded
 * and returned.
 */
#include "platform/talmord/script_answers.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace talmord {

std::optional<std::string> unescapeScriptText(std::string_view text)
{
	// The letter after a backslash, and the byte it stands for.
	static constexpr std::pair<char, char> kEscapes[] = {{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}};
	std::string out;
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\\') {
			out += text[i];
			continue;
		}
		// A backslash that ends the text has no letter to read, so the whole text fails.
		if (++i == text.size())
			return std::nullopt;
		auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
			[&](const auto& e) { return e.first == text[i]; });
		if (escape == std::end(kEscapes))
			return std::nullopt;
		out += escape->second;
	}
	return out;
}

std::optional<std::string> scriptedAnswer(std::string_view fileText, std::string_view script)
{
	while (!fileText.empty()) {
		size_t end = fileText.find('\n');
		std::string_view line = fileText.substr(0, end);
		// Each pass drops a line with its line feed, or all that is left, so the loop ends.
		fileText.remove_prefix(end == std::string_view::npos ? fileText.size() : end + 1);
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		size_t tab = line.find('\t');
		if (line.empty() || line.front() == '#' || tab == std::string_view::npos)
			continue;
		auto scripted = unescapeScriptText(line.substr(0, tab));
		if (!scripted || *scripted != script)
			continue;
		// An output that does not read lets the search go on to a later line for the same script.
		if (auto output = unescapeScriptText(line.substr(tab + 1)))
			return output;
	}
	return std::nullopt;
}

}  // namespace talmord
