// Servlet: the base class of what a plug-in serves. The host creates one
// servlet per mount through the plug-in's factory, calls its handlers on its
// worker threads, several at a time, and destroys it through the virtual
// destructor. What a servlet does not override gets the host's answer.
#pragma once

#include <cstdint>

#include "platform/courier/message.h"
#include "platform/webhost/context.h"
#include "platform/webhost/request.h"
#include "platform/webhost/response.h"

namespace xml {
class Node;
}

class Servlet {
public:
	virtual ~Servlet();
	// True for a servlet that serves the paths below its mount prefix too;
	// otherwise only the prefix itself reaches it.
	virtual bool isDirectory();
	virtual void doGet(Context& context, const Request& request, Response& response);
	// The host's HEAD is the GET without its body.
	virtual void doHead(Context& context, const Request& request, Response& response);
	virtual void doPost(Context& context, const Request& request, Response& response);
	// Methods other than GET, HEAD and POST.
	virtual void doMethod(Context& context, const Request& request, Response& response);
	virtual bool parseConfig(const xml::Node& config);
	virtual void onNotify(const zt::message& notification, unsigned code);
};

// The plug-in's factory: exported unmangled under kServletFactoryName.
using ServletFactory = Servlet* (*)();
constexpr const char* kServletFactoryName = "createServlet";
