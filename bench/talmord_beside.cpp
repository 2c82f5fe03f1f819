// talmord on a benchmark's bus for one case, stopped when it goes.
#include "bench/talmord_beside.h"

#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/courier/keys.h"
#include "platform/wire/talmord_wire.h"

namespace bench {

TalmordBeside::TalmordBeside(BenchProcesses& suite, const std::string& program)
	: pid_(BenchProcesses::start({program}, suite.root() + "/talmord.log"))
{
	// Its SNMP service answers a keep-alive once it serves.
	zt::message keepAlive;
	keepAlive.insert_vector(zt::SYS_TO, std::vector<uint32_t>{talmord::kSnmpService});
	keepAlive.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
	serving_ = suite.waitAnswered(keepAlive);
}

TalmordBeside::~TalmordBeside()
{
	kill(pid_, SIGTERM);
	waitpid(pid_, nullptr, 0);
}

}  // namespace bench
