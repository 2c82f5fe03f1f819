// A loaded servlet plug-in: the shared object opened with dlopen and the
// servlet its factory made. The servlet is destroyed before the object is
// closed, since its code lives there; so must be anything else holding the
// plug-in's code, such as a timer it left armed on the host's looper.
#pragma once

#include <memory>
#include <string>

#include "platform/webhost/servlet.h"

class Plugin {
public:
	// Loads path and makes its servlet; nullptr with the reason in *error.
	static std::unique_ptr<Plugin> load(const std::string& path, std::string* error);
	~Plugin();
	Plugin(const Plugin&) = delete;
	Plugin& operator=(const Plugin&) = delete;

	Servlet& servlet() { return *servlet_; }
	// Destroys the servlet and keeps the object open: the host drops its
	// looper, and with it what the servlet left there, before closing it.
	void endServlet();

private:
	Plugin(void* handle, Servlet* servlet) : handle_(handle), servlet_(servlet) {}

	void* handle_;
	Servlet* servlet_;
};
