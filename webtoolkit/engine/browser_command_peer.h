// Commands the application queues for the browser outside the component
// tree: open a window, go to another address, or store a cookie.
#pragma once

#include "webtoolkit/core/update_manager.h"
#include "webtoolkit/engine/render_context.h"

namespace ovk {

class BrowserOpenWindowCommand : public Command {
public:
	BrowserOpenWindowCommand(std::string uri, std::string name = "", std::string features = "", bool replace = false)
		: uri(std::move(uri)), name(std::move(name)), features(std::move(features)), replace(replace)
	{
	}
	std::string getClassName() const override { return "BrowserOpenWindowCommand"; }
	const std::string uri, name, features;
	const bool replace;
};

class BrowserRedirectCommand : public Command {
public:
	explicit BrowserRedirectCommand(std::string uri) : uri(std::move(uri)) {}
	std::string getClassName() const override { return "BrowserRedirectCommand"; }
	const std::string uri;
};

// The complete value of a "Set-Cookie" header.
class BrowserSetCookieCommand : public Command {
public:
	explicit BrowserSetCookieCommand(std::string cookie) : cookie(std::move(cookie)) {}
	std::string getClassName() const override { return "BrowserSetCookieCommand"; }
	const std::string cookie;
};

// Where a cookie command's header goes: the response of the request. The
// request side's connection implements it.
class ResponseCookies {
public:
	virtual ~ResponseCookies() = default;
	virtual void addSetCookie(const std::string& value) = 0;
};

class BrowserCommandPeer : public OVKObject {
public:
	std::string getClassName() const override { return "BrowserCommandPeer"; }
	// Commands of other kinds are not this peer's and are left alone.
	virtual void render(RenderContext* context, Command* command, ResponseCookies* response);
};

namespace peerfactory {
BrowserCommandPeer* getBrowserCommandPeer();
}  // namespace peerfactory

}  // namespace ovk
