// Module images: each load maps the module's shared object anew, so its
// static data starts zeroed as a freshly loaded kernel module's does.
#include <dlfcn.h>

#include <map>
#include <string>

#include "platform/kernel/host/host.h"

namespace {

std::map<std::string, void*>& images()
{
	static std::map<std::string, void*> m;
	return m;
}

}  // namespace

extern "C" int kh_host_map_module(const char* name)
{
	std::string path = std::string(KH_MODULE_DIR) + "/" + name + ".so";
	void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
		return 0;
	images()[name] = handle;
	return 1;
}

extern "C" void kh_host_unmap_module(const char* name)
{
	auto it = images().find(name);
	if (it == images().end())
		return;
	dlclose(it->second);
	images().erase(it);
}
