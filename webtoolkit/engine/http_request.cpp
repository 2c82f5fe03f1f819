/*
 * Reads what the browser sends, in free functions that parse query pairs, decimal ids, cookies and
 * paths, and in HttpServletRequest, which applies them to one host request. That request is held
 * by reference and has to outlive the wrapper. The query is decoded in the constructor, while the
 * body and the session id are read on demand and kept. The flag postRead_ links getPostString with
 * the destructor, so that a POST body is consumed even if nobody asked for it.
 */
#include "webtoolkit/engine/http_request.h"

#include "webtoolkit/core/text_utils.h"

#include <cerrno>
#include <cstdlib>

namespace ovk {

void decodeQuery(const std::string& query, std::map<std::string, std::string>& out)
{
	out.clear();
	if (query.empty())
		return;
	// The added "&" makes the first pair look like the others, so pos stands on an "&" at each
	// turn. For "a=1&b=2" the first "=" is at 2 and the value ends at 4, where the next turn
	// starts.
	const std::string text = "&" + query;
	size_t pos = 0;
	while (pos < text.size()) {
		size_t eq = text.find('=', pos);
		if (eq == std::string::npos)
			return;
		std::string name = text.substr(pos + 1, eq - pos - 1);
		size_t end = text.find('&', eq + 1);
		if (end == std::string::npos)
			end = text.size();
		std::string value = text.substr(eq + 1, end - eq - 1);
		fixString(value);
		if (!name.empty())
			out.emplace(name, value);
		pos = end;
	}
}

std::optional<uint64_t> parseDecimalId(const std::string& text)
{
	// The digit check also keeps out the sign and leading blanks that strtoull accepts. The
	// largest 64-bit number has 20 digits, but so do some that are too large; those are left to
	// the ERANGE test.
	if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
		return std::nullopt;
	// strtoull sets errno on overflow but does not clear it, so an older ERANGE would reject a
	// good number.
	errno = 0;
	unsigned long long id = std::strtoull(text.c_str(), nullptr, 10);
	if (errno == ERANGE)
		return std::nullopt;
	return id;
}

namespace {

// A pair of a Cookie header starts after ";" or "," and the blanks that follow.
bool pairStartsAt(const std::string& header, size_t pos)
{
	while (pos > 0 && (header[pos - 1] == ' ' || header[pos - 1] == '\t'))
		--pos;
	return pos == 0 || header[pos - 1] == ';' || header[pos - 1] == ',';
}

}  // namespace

uint64_t sessionIdFromCookieHeader(const std::string& header)
{
	const std::string key = std::string(kSessionCookieName) + "=";
	for (size_t pos = header.find(key); pos != std::string::npos; pos = header.find(key, pos + 1)) {
		// "XOVKSESSION=" is another cookie's name, not ours.
		if (!pairStartsAt(header, pos))
			continue;
		size_t start = pos + key.size();
		size_t end = header.find(';', start);
		std::string value = header.substr(start, end == std::string::npos ? std::string::npos : end - start);
		// Blanks before the ";" would fail the digits-only test: "42 " has to become "42".
		while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
			value.pop_back();
		return parseDecimalId(value).value_or(0);
	}
	return kNoSessionCookie;
}

std::string sessionCookieText(const std::string& id, const std::string& path)
{
	std::string cleanPath;
	for (char c : path)
		if (c != ';' && c != ',' && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
			cleanPath += c;
	std::string text = std::string(kSessionCookieName) + "=" + id + "; Path=" + cleanPath + "; Version=1";
	if (id.empty())
		text += "; Max-Age=0; Expires=0; ";
	return text;
}

std::string basePathOf(const std::string& absolutePath)
{
	if (absolutePath.size() <= 1)
		return "";
	// The first character is skipped unread, so the path has to begin with its "/".
	size_t end = absolutePath.find_first_of("/?", 1);
	return absolutePath.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

HttpServletRequest::HttpServletRequest(const Request& request) : request_(request)
{
	decodeQuery(request.getQuery(), parameters_);
}

HttpServletRequest::~HttpServletRequest()
{
	// The host reads the next request of the connection after this body.
	if (isPost() && !postRead_)
		request_.trashPostData();
}

std::string HttpServletRequest::getParameter(const std::string& name) const
{
	auto it = parameters_.find(name);
	return it == parameters_.end() ? std::string() : it->second;
}

const std::string& HttpServletRequest::getPostString()
{
	if (!postRead_) {
		// A failed read counts as too long. The rest of the body is discarded here, and postRead_
		// is set in this case too, so the destructor does not discard it again.
		postTooLong_ = !request_.readPostData(postBody_, kMaxPostBytes);
		if (postTooLong_)
			request_.trashPostData();
		postRead_ = true;
	}
	return postBody_;
}

std::string HttpServletRequest::getHeader(const std::string& name) const
{
	std::string value;
	request_.getHeader(name, &value);
	return value;
}

uint64_t HttpServletRequest::getSessIDFromCookie()
{
	if (cachedSessionId_ != 0)
		return cachedSessionId_;
	std::string header;
	if (!request_.getHeader("Cookie", &header))
		return kNoSessionCookie;
	uint64_t id = sessionIdFromCookieHeader(header);
	// An id of 0 equals the "not parsed yet" mark, so neither it nor a missing cookie is
	// remembered, and the next call reads the header again.
	if (id != kNoSessionCookie)
		cachedSessionId_ = id;
	return id;
}

std::string HttpServletRequest::getPath(bool dropFirstSegment) const
{
	std::string path;
	if (!request_.getRelativePath(&path))
		path = getAbsolutePath();
	if (dropFirstSegment) {
		size_t slash = path.find('/');
		// A leading "/" counts as the first one, so "/hub/app" becomes "hub/app" and "hub/app"
		// becomes "app". A path without "/" stays whole.
		if (slash != std::string::npos)
			path.erase(0, slash + 1);
	}
	return path;
}

}  // namespace ovk
