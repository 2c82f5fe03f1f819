// A font face and its alternates as one text, "first, second, ...".
#pragma once

#include <string>

#include "webtoolkit/core/values.h"

namespace ovk::test {

inline std::string faceChain(const FontFace* face)
{
	std::string text;
	for (; face; face = face->getAlternate())
		text += (text.empty() ? "" : ", ") + face->getName();
	return text;
}

}  // namespace ovk::test
