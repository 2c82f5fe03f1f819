/*
 * Holds a request's parts for a servlet, which reads the body in pieces through a cursor.
 */
#include "platform/webhost/request.h"

#include <algorithm>

bool Request::getRelativePath(std::string* out) const
{
	if (relative_.empty())
		return false;
	if (out)
		*out = relative_;
	return true;
}

// Appends to out and returns true once the body is used up: 10 bytes with limit 4 give false,
// false, true.
bool Request::readPostData(std::string& out, unsigned limit) const
{
	size_t left = body_.size() - bodyRead_;
	size_t take = std::min<size_t>(left, limit);
	out.append(body_, bodyRead_, take);
	bodyRead_ += take;
	return take == left;
}

void Request::setTarget(std::string path, std::string query)
{
	path_ = std::move(path);
	query_ = std::move(query);
}

void Request::setMethod(const std::string& name)
{
	methodName_ = name;
	if (name == "GET")
		method_ = MethodGet;
	else if (name == "HEAD")
		method_ = MethodHead;
	else if (name == "POST")
		method_ = MethodPost;
	else
		method_ = MethodOther;
}

void Request::setBody(std::string body)
{
	body_ = std::move(body);
	// A cursor left beyond a shorter new body would make the unsigned remainder wrap.
	bodyRead_ = 0;
}
