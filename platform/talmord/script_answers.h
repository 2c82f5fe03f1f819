// Scripted answers for the scripts a managed router is asked to run ([48]
// command 1): talmord stands in for the router and never runs anything; it
// looks the script up in a file of canned answers.
//
// File form, one answer a line: the script, a tab, the output. Both are
// written with backslash escapes ("\n" line feed, "\r" carriage return, "\t"
// tab, "\\" backslash), so that either may span several lines. Empty lines
// and lines starting with '#' are skipped; a line without a tab, or with an
// escape that does not read, is skipped too. The first answer of a script wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talmord {

// Where the answers are kept, below the platform root.
constexpr const char* kScriptAnswersPath = "/etc/talmord/script-answers";

// The output scripted for script in the file's text; nullopt when none is.
std::optional<std::string> scriptedAnswer(std::string_view fileText, std::string_view script);

// The text with its backslash escapes read; nullopt for an escape that does not read.
std::optional<std::string> unescapeScriptText(std::string_view text);

}  // namespace talmord
