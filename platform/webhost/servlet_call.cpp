/*
 * Turns a request into one handler call, and the filled response into the status to send.
 * Exceptions from the handler end here: they are logged with the request's path.
 */
#include "platform/webhost/servlet_call.h"

#include <exception>

#include "platform/courier/lstream.h"

void callServlet(Servlet& servlet, Context& context, const Request& request, Response& response)
{
	try {
		switch (request.getMethod()) {
		case Request::MethodGet:
			servlet.doGet(context, request, response);
			break;
		case Request::MethodHead:
			servlet.doHead(context, request, response);
			break;
		case Request::MethodPost:
			servlet.doPost(context, request, response);
			break;
		default:
			servlet.doMethod(context, request, response);
			break;
		}
	} catch (const std::exception& e) {
		zt::logError({}, "the servlet of " + request.getPath() + " failed: " + e.what());
		response.sendError(500, "Internal Server Error");
	} catch (...) {
		zt::logError({}, "the servlet of " + request.getPath() + " failed");
		response.sendError(500, "Internal Server Error");
	}
}

int replyStatus(const Response& response)
{
	// A status the servlet set wins even without content: 204 with nothing written stays 204.
	if (response.status() != 0)
		return response.status();
	return response.hasContent() ? 200 : 404;
}
