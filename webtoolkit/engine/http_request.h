// HttpServletRequest: the toolkit's view of the host's request: decoded query
// parameters, the body read at most once and within a limit, the session id
// of the cookie, headers, paths and the remote address.
#pragma once

#include "platform/webhost/request.h"
#include "webtoolkit/core/object.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ovk {

// No session cookie came; 0 means a cookie with no usable number.
constexpr uint64_t kNoSessionCookie = ~uint64_t(0);
constexpr const char* kSessionCookieName = "OVKSESSION";

// An unsigned decimal number of the browser (session id, transaction id):
// digits only, at most 20 of them, within 64 bits; nothing otherwise.
std::optional<uint64_t> parseDecimalId(const std::string& text);
// Pairs of "name=value" after "&"; values URL-decoded, names as written; the
// first of two equal names wins and an empty name stores nothing.
void decodeQuery(const std::string& query, std::map<std::string, std::string>& out);
// The session id of a Cookie header: the first cookie pair named exactly
// OVKSESSION, read as unsigned decimal (0 for an empty value or one that is no
// number); kNoSessionCookie when no pair has that name.
uint64_t sessionIdFromCookieHeader(const std::string& header);
// The text of a session cookie, "; Path=" path "; Version=1"; an empty id
// deletes it. Characters that would end the cookie or the header (";", ","
// and control characters) are dropped from the path.
std::string sessionCookieText(const std::string& id, const std::string& path);

// The absolute path's first segment, without its "/": "memberhub" for
// "/memberhub/app?x", "" for "/".
std::string basePathOf(const std::string& absolutePath);

class HttpServletRequest : public SyncRefCount {
public:
	// Bodies longer than this are not read: the request is refused.
	static constexpr unsigned kMaxPostBytes = 131072;

	explicit HttpServletRequest(const Request& request);
	~HttpServletRequest() override;
	virtual std::string getClassName() const { return "HttpServletRequest"; }

	// "" for an empty name or an absent parameter.
	std::string getParameter(const std::string& name) const;
	// The body, read on the first call; at most kMaxPostBytes of it.
	const std::string& getPostString();
	// Whether the body held more than kMaxPostBytes (known after getPostString).
	bool postTooLong() const { return postTooLong_; }
	std::string getHeader(const std::string& name) const;
	uint64_t getSessIDFromCookie();
	const std::string& getAbsolutePath() const { return request_.getPath(); }
	// The path below the mount (the absolute one when there is none); with
	// dropFirstSegment, everything up to and including its first "/" goes.
	std::string getPath(bool dropFirstSegment) const;
	std::string getBasePath() const { return basePathOf(getAbsolutePath()); }
	std::string getRemoteHost() const { return request_.getRemoteAddr().str(true); }
	bool isSecure() const { return request_.isSecure(); }
	bool isPost() const { return request_.getMethod() == Request::MethodPost; }
	bool getDstHost(std::string& out) const { return request_.getDstHost(out); }
	const Request& hostRequest() const { return request_; }

	// The request of the calling thread's connection, or null.
	static Reference<HttpServletRequest> getActive();

private:
	const Request& request_;
	std::map<std::string, std::string> parameters_;
	std::string postBody_;
	bool postRead_ = false;
	bool postTooLong_ = false;
	uint64_t cachedSessionId_ = 0;  // 0: not parsed yet
};

}  // namespace ovk
