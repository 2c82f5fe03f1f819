// The parts of a browser's request the toolkit decodes itself: the query
// string, the session cookie and the path that becomes the base path, a
// cookie path and part of the host page's script. Any text decodes without a crash, and a cookie text never holds
// a character that would end the cookie or the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "webtoolkit/engine/http_request.h"
#include "webtoolkit/engine/page_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	std::map<std::string, std::string> parameters;
	ovk::decodeQuery(text, parameters);
	for (const auto& [name, value] : parameters)
		if (name.empty())
			abort();
	ovk::sessionIdFromCookieHeader(text);
	const std::string cookie = ovk::sessionCookieText("1", text);
	const size_t start = cookie.find("; Path=") + 7;
	const size_t end = cookie.rfind("; Version=1");
	for (char c : cookie.substr(start, end - start))
		if (c == ';' || c == ',' || static_cast<unsigned char>(c) < 0x20)
			abort();
	ovk::basePathOf(text);
	// The host page's onload script: nothing that ends the string or the
	// attribute, and nothing that is not ASCII.
	for (unsigned char c : ovk::javaScriptStringText(text))
		if (c == '\'' || c == '"' || c == '<' || c == '&' || c < 0x20 || c >= 0x80)
			abort();
	return 0;
}
