// The probeagent program's NETBIOS query against a real Samba nmbd, both in a
// user and network namespace of the test's own, so that port 137 is free and
// nothing leaves the machine.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/wire/probe_agent_wire.h"
#include "tests/bus/ztc_run.h"
#include "tests/support/peer_start.h"
#include "tests/support/support.h"

namespace {

using namespace probeagent;
using namespace wardex::test;

const char* const kNmbd = "/usr/sbin/nmbd";
const char* const kNetbiosName = "WARDEXTEST";
const char* const kWorkgroup = "TESTGROUP";

// nmbd serves names only on a broadcast-capable interface that is not
// loopback, and waits while there is none; a bridge without ports gives it
// one that leads nowhere. Listening on every address (bind interfaces only =
// no), it also answers queries sent to 127.0.0.1.
const char* const kNamespaceNetwork =
	"ip link set lo up && ip link add nb0 type bridge && ip addr add 198.51.100.1/24 dev nb0 && ip link set nb0 up";

// A short name for a folder: nmbd makes sockets below its lock folder, and a
// socket path must fit 108 bytes, which the test root's path may not leave
// room for. A symbolic link in a fresh folder under /tmp; both removed at the end.
class ShortPath {
public:
	explicit ShortPath(const std::string& target)
	{
		char tmpl[] = "/tmp/wardex-nb.XXXXXX";
		if (::mkdtemp(tmpl) == nullptr)
			return;
		folder_ = tmpl;
		if (::symlink(target.c_str(), (folder_ + "/r").c_str()) == 0)
			path_ = folder_ + "/r";
	}
	~ShortPath()
	{
		if (!path_.empty())
			::unlink(path_.c_str());
		if (!folder_.empty())
			::rmdir(folder_.c_str());
	}
	ShortPath(const ShortPath&) = delete;
	ShortPath& operator=(const ShortPath&) = delete;
	// "" when it could not be made.
	const std::string& path() const { return path_; }

private:
	std::string folder_;
	std::string path_;
};

class NmbdPeerTest : public BusFixture {
protected:
	static bool namespaceNetworkAllowed()
	{
		return std::system(
				   ("unshare -Urn /bin/sh -c '" + std::string(kNamespaceNetwork) + "' >/dev/null 2>&1").c_str()) == 0;
	}

	// An smb.conf that keeps every file nmbd writes in the root's /nb folder,
	// named through dir (its short link).
	bool writeConfig(const std::string& dir)
	{
		for (const char* sub : {"lock", "state", "cache", "pid", "private", "rpc", "sock", "log"})
			std::filesystem::create_directories(root()("/nb/") + sub);
		std::string conf = std::string("[global]\n") + "netbios name = " + kNetbiosName + "\n" +
			"workgroup = " + kWorkgroup + "\n" + "interfaces = nb0\n" + "bind interfaces only = no\n" +
			"dns proxy = no\n"  // else nmbd forks a resolver child
			+ "lock directory = " + dir + "/lock\n" + "state directory = " + dir + "/state\n" +
			"cache directory = " + dir + "/cache\n" + "pid directory = " + dir + "/pid\n" + "private dir = " + dir +
			"/private\n" + "ncalrpc dir = " + dir + "/rpc\n" + "nmbd:socket dir = " + dir + "/sock\n" +
			"log file = " + dir + "/log/nmbd.log\n";
		return root().writeFile("/nb/smb.conf", conf);
	}

	ZtcResult queryNames(uint32_t timeoutMs)
	{
		zt::message m;
		m.insert(AGENT_TIMEOUT, timeoutMs);
		m.insert(AGENT_ADDRESS, zt::Be32{htonl(INADDR_LOOPBACK)});
		return runZtc(
			{"call", std::to_string(SERVICE_PROBE_AGENT), "--cmd", std::to_string(AGENT_CMD_NETBIOS), zt::toJson(m)});
	}
};

TEST_F(NmbdPeerTest, ANodeStatusQueryReturnsTheNamesNmbdServes)
{
	if (::access(kNmbd, X_OK) != 0)
		GTEST_SKIP() << kNmbd << " is not installed (Debian package samba)";
	if (!namespaceNetworkAllowed())
		GTEST_SKIP()
			<< "cannot make a user and network namespace with a bridge in it (unshare -Urn, ip link add type bridge)";

	ShortPath nb(root()("/nb"));
	ASSERT_FALSE(nb.path().empty()) << "cannot make a folder and link under /tmp";
	const std::string& dir = nb.path();
	ASSERT_TRUE(writeConfig(dir));
	Process* agent = startProgram("/usr/bin/unshare",
		{"-Urn", "/bin/sh", "-c",
			std::string(kNamespaceNetwork) + " && exec " + PROBEAGENT_BIN + " --allow 127.0.0.0/8"},
		SERVICE_PROBE_AGENT);
	ASSERT_NE(agent, nullptr);
	// nmbd joins the agent's namespaces; in the foreground and its own process,
	// so that stopping this Process ends it.
	// Until nmbd has bound port 137 a query goes unanswered: it is ready once one is answered.
	ZtcResult r;
	std::unique_ptr<Process> nmbd = startPeer("nmbd", "/usr/bin/nsenter",
		{"--target", std::to_string(agent->pid()), "--user", "--net", kNmbd, "--foreground", "--no-process-group",
			"--debug-stdout", "--debuglevel=1", "--log-basename=" + dir + "/log", "--configfile=" + dir + "/smb.conf"},
		root().path(), [&](const Process&) {
			r = queryNames(1000);
			return r.status == 0;
		});
	ASSERT_NE(nmbd, nullptr) << r.out;
	EXPECT_EQ(r.reply.get<std::string>(zt::OBJ_NAME), kNetbiosName) << r.out;
	EXPECT_EQ(r.reply.get<std::string>(AGENT_GROUP_NAME), kWorkgroup) << r.out;
	EXPECT_TRUE(r.reply.has(AGENT_ELAPSED)) << r.out;
	EXPECT_EQ(nmbd->stop(), 0) << nmbd->takeReport();
}

}  // namespace
