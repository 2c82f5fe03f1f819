#include "bench/own_network.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

namespace {

size_t bridges = 0;  // made so far: bench-br1 up to bench-brN

bool writeFile(const std::string& path, const std::string& text)
{
	std::ofstream out(path);
	out << text;
	return bool(out.flush());
}

}  // namespace

bool enterOwnNetwork()
{
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
		return false;
	// Root inside, the same user outside: the programs started here may set up interfaces.
	if (!writeFile("/proc/self/setgroups", "deny") ||
		!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
		!writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
		return false;
	return std::system("ip link set lo up") == 0;
}

bool holdInterfaces(size_t count)
{
	size_t wanted = count > 0 ? count - 1 : 0;
	if (wanted == bridges)
		return true;
	// One ip process for all of them: thousands of interfaces in well under a second.
	FILE* ip = popen("ip -batch -", "w");
	if (!ip)
		return false;
	for (; bridges < wanted; bridges++)
		std::fprintf(ip, "link add bench-br%zu type bridge\n", bridges + 1);
	for (; bridges > wanted; bridges--)
		std::fprintf(ip, "link del bench-br%zu\n", bridges);
	return pclose(ip) == 0;
}

}  // namespace bench
