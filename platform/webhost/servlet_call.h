// One servlet call of the host: the handler chosen by the request's method,
// and what the host then sends for the response the servlet filled.
#pragma once

#include "platform/webhost/servlet.h"

// Calls the servlet's handler for the request's method. A handler that
// throws gets its response replaced by a 500: a fault in one plug-in's
// request must not end the host.
void callServlet(Servlet& servlet, Context& context, const Request& request, Response& response);

// The status the host sends: the servlet's, 200 for a body without one,
// and 404 when the servlet set nothing and wrote nothing.
int replyStatus(const Response& response);
