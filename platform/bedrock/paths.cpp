/*
 * Puts absolute router paths below a root that is read from the environment on each call, not
 * cached.
 */
#include "platform/bedrock/paths.h"

#include <cstdlib>

namespace zt {

std::string platformRoot()
{
	const char* root = std::getenv("ZT_ROOT");
	std::string r = root ? root : "";
	// Router paths bring their own leading slash: "/tmp/x//" becomes "/tmp/x".
	while (!r.empty() && r.back() == '/')
		r.pop_back();
	return r;
}

std::string platformPath(const std::string& routerPath)
{
	if (routerPath.empty() || routerPath[0] != '/')
		return routerPath;
	return platformRoot() + routerPath;
}

std::string busSocketPath() { return platformPath("/run/courier.sock"); }

std::string logDirectory() { return platformPath("/log"); }

}  // namespace zt
