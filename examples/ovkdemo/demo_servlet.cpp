// The demo's servlet and the factory webhost looks up when it loads the plug-in.
#include "examples/ovkdemo/demo_application.h"
#include "webtoolkit/engine/web_container_servlet.h"

namespace ovkdemo {

class DemoServlet : public ovk::WebContainerServlet {
public:
	std::string getClassName() const override { return "DemoServlet"; }
	void newApplication(ovk::Reference<ovk::Application>& out) override { out = new DemoApplication(); }
};

}  // namespace ovkdemo

extern "C" Servlet* createServlet() { return new ovkdemo::DemoServlet; }
