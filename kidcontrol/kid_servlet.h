// KidServlet: the page that tells a device's user how much time they have
// left. Each GET asks the kid-control service about the client's address and
// answers with the template page filled from the reply, or with the HTTP
// error for the service's last error after five failed attempts. It keeps no
// state between requests.
#pragma once

#include <functional>

#include "platform/webhost/servlet.h"

namespace kidcontrol {

constexpr int kAttempts = 5;
constexpr int kExchangeTimeoutMs = 6000;
constexpr const char* kTemplatePath = "/home/web/kid-control.html";

class KidServlet : public Servlet {
public:
	// What runs between two failed attempts; the default sleeps a second.
	using Pause = std::function<void()>;
	explicit KidServlet(Pause pause = {});

	void doGet(Context& context, const Request& request, Response& response) override;

	// The template page for a successful reply; 404 without a body when the
	// template cannot be read (missing, empty, or not mappable).
	void showInfo(const zt::message& reply, Response& response);
	// The page for reply from the template text [begin, end).
	void showInfo(const zt::message& reply, Response& response, const char* begin, const char* end);

private:
	Pause pause_;
};

}  // namespace kidcontrol
