// Checks of the XML the engine writes: well-formed by xmllint, a real parser
// outside the toolkit.
#pragma once

#include <string>

namespace ovk::test {

// xmllint's complaint, or "" when the text is well-formed XML.
std::string xmllintErrors(const std::string& text);

}  // namespace ovk::test
