#include "platform/webhost/servlet.h"

namespace {

void methodNotAllowed(Response& response) { response.sendError(405, "Method Not Allowed"); }

}  // namespace

Servlet::~Servlet() = default;

bool Servlet::isDirectory() { return false; }

// A servlet without a GET of its own has nothing to show: nothing written
// makes the host's 404.
void Servlet::doGet(Context&, const Request&, Response&) {}

void Servlet::doHead(Context& context, const Request& request, Response& response)
{
	doGet(context, request, response);
}

void Servlet::doPost(Context&, const Request& request, Response& response)
{
	request.trashPostData();
	methodNotAllowed(response);
}

void Servlet::doMethod(Context&, const Request& request, Response& response)
{
	request.trashPostData();
	methodNotAllowed(response);
}

bool Servlet::parseConfig(const xml::Node&) { return true; }

void Servlet::onNotify(const zt::message&, unsigned) {}
