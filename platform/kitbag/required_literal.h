// The longest run of bytes that every match of a compiled pattern contains,
// read off its automaton: a text without that run cannot match, which a
// plain substring search tells far faster than the automaton can. Patterns
// such as "link (up|down)" or "never-seen-[0-9]+" give one ("link ",
// "never-seen-"); "a|b", "x*" or "[Ll]ink" give none.
#pragma once

#include <string>

#include "platform/kitbag/pattern_program.h"

namespace zt {

// Empty when the automaton has no such run (or when finding it would take
// more than a small share of what compiling took).
std::string requiredLiteral(const PatternProgram& program);

}  // namespace zt
