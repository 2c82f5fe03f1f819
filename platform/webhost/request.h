// Request: one HTTP request as the host hands it to a servlet. The host has
// read the body before the servlet runs (at most its body limit), so reading
// it never blocks.
#pragma once

#include <cstddef>
#include <string>

#include "platform/webhost/headers.h"
#include "platform/webhost/ip_addr6.h"

class Request : public Headers {
public:
	// Method codes.
	enum Method { MethodOther = 0, MethodGet = 1, MethodHead = 2, MethodPost = 3 };

	// The decoded path of the request, from its first '/'.
	const std::string& getPath() const { return path_; }
	// The path below the servlet's mount prefix ("/x" for "/prefix/x"); false
	// when the request names the prefix itself.
	bool getRelativePath(std::string* out) const;
	// What follows the '?' of the request target, as sent (not decoded).
	const std::string& getQuery() const { return query_; }
	const IPAddr6& getRemoteAddr() const { return remote_; }
	bool isSecure() const { return false; }
	int getMethod() const { return method_; }
	const std::string& getMethodName() const { return methodName_; }
	// The host the client asked for (its Host header); false when none came.
	bool getDstHost(std::string& out) const { return getHeader("Host", &out); }

	// Appends at most limit bytes of the body not read yet to out. False when
	// the body held more than limit: what is left stays unread.
	bool readPostData(std::string& out, unsigned limit) const;
	// Drops what is left of the body.
	void trashPostData() const { bodyRead_ = body_.size(); }
	// 1 on the first call for this request; one more on each call the
	// servlet asked for with Response::retryAfter.
	int getAttempt() const { return attempt_; }

	// --- filled by the host ---
	void setTarget(std::string path, std::string query);
	void setRelativePath(std::string relative) { relative_ = std::move(relative); }
	void setRemoteAddr(const IPAddr6& remote) { remote_ = remote; }
	void setMethod(const std::string& name);
	void setBody(std::string body);
	void setAttempt(int attempt) { attempt_ = attempt; }

private:
	std::string path_;
	std::string relative_;
	std::string query_;
	IPAddr6 remote_;
	int method_ = MethodOther;
	std::string methodName_;
	std::string body_;
	mutable size_t bodyRead_ = 0;  // bytes of body_ handed out or dropped
	int attempt_ = 1;
};
