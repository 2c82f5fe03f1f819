// Checks of the XML the engine writes: well-formed by xmllint, a real parser
// outside the toolkit.
#pragma once

#include <string>

namespace ovk::test {

// xmllint's complaint, or "" when the text is well-formed XML; with valid,
// also valid against its DOCTYPE, looked up offline in the system's catalog.
std::string xmllintErrors(const std::string& text, bool valid = false);

}  // namespace ovk::test
