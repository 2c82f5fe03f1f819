/*
 * Reads a request target into a decoded path and an undecoded query, and finds single parameters
 * in such a query. Cutting comes before decoding, so "%3F" stays in the path and "%26" stays in a
 * value, while the path checks come after it, so "%2e%2e" is judged as "..".
 */
#include "platform/webhost/request_target.h"

#include "platform/bedrock/percent.h"

namespace {

// Compares whole segments: "/a/../b" splits into "", "a", ".." and is caught, while "/a..b"
// passes.
bool hasDotSegment(std::string_view path)
{
	size_t start = 0;
	while (start < path.size()) {
		size_t end = path.find('/', start);
		if (end == std::string_view::npos)
			end = path.size();
		std::string_view segment = path.substr(start, end - start);
		if (segment == "." || segment == "..")
			return true;
		start = end + 1;
	}
	return false;
}

}  // namespace

std::optional<RequestTarget> parseRequestTarget(std::string_view raw, std::string* error)
{
	auto refuse = [&](const char* why) -> std::optional<RequestTarget> {
		if (error)
			*error = why;
		return std::nullopt;
	};
	if (raw.empty() || raw.front() != '/')
		return refuse("the request target does not start with '/'");
	// A fragment is the browser's own and never belongs on the wire; drop it.
	raw = raw.substr(0, raw.find('#'));
	size_t mark = raw.find('?');
	RequestTarget target;
	target.path = zt::percentDecode(raw.substr(0, mark), false);
	if (mark != std::string_view::npos)
		target.query = std::string(raw.substr(mark + 1));
	// The explicit length 3 keeps the NUL in the set; read as a C string, the literal would end at
	// its first byte and be empty.
	if (target.path.find_first_of(std::string("\0\r\n", 3)) != std::string::npos)
		return refuse("the path holds a NUL, CR or LF");
	if (hasDotSegment(target.path))
		return refuse("the path holds a '.' or '..' segment");
	return target;
}

std::optional<std::string> queryParameter(std::string_view query, std::string_view name)
{
	size_t start = 0;
	while (start <= query.size()) {
		size_t end = query.find('&', start);
		if (end == std::string_view::npos)
			end = query.size();
		std::string_view pair = query.substr(start, end - start);
		size_t equals = pair.find('=');
		std::string key = zt::percentDecode(pair.substr(0, equals), true);
		// "a=1&&b=2" holds an empty pair, whose key would otherwise match an empty name.
		if (!pair.empty() && key == name)
			return equals == std::string_view::npos ? std::string() : zt::percentDecode(pair.substr(equals + 1), true);
		start = end + 1;
	}
	return std::nullopt;
}
