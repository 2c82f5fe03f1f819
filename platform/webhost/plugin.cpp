#include "platform/webhost/plugin.h"

#include <dlfcn.h>

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string* error)
{
	// RTLD_NOW: a plug-in that needs a symbol the host lacks fails here, not
	// in the middle of a request.
	void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		*error = ::dlerror();
		return nullptr;
	}
	auto factory = reinterpret_cast<ServletFactory>(::dlsym(handle, kServletFactoryName));
	if (!factory) {
		*error = path + ": no " + kServletFactoryName + " in the plug-in";
		::dlclose(handle);
		return nullptr;
	}
	Servlet* servlet = factory();
	if (!servlet) {
		*error = path + ": its " + kServletFactoryName + " made no servlet";
		::dlclose(handle);
		return nullptr;
	}
	return std::unique_ptr<Plugin>(new Plugin(handle, servlet));
}

void Plugin::endServlet()
{
	delete servlet_;
	servlet_ = nullptr;
}

Plugin::~Plugin()
{
	endServlet();
	::dlclose(handle_);
}
