// served_peer NUMBER...: a stand-in process for the tests. It serves the given
// numbers on the broker of $ZT_ROOT and answers every request with a reply that
// echoes the request's own (non-system) fields. Ends when the broker goes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bedrock/paths.h"
#include "platform/courier/keys.h"
#include "tests/support/bus_peer.h"

using wardex::test::BusPeer;

int main(int argc, char** argv)
{
	BusPeer::Path serves;
	for (int i = 1; i < argc; i++)
		serves.push_back(uint32_t(std::strtoul(argv[i], nullptr, 0)));
	std::string error;
	auto peer = BusPeer::connect(zt::busSocketPath(), &error);
	if (!peer) {
		std::fprintf(stderr, "served_peer: %s\n", error.c_str());
		return 1;
	}
	auto answer = peer->hello(serves);
	if (!answer || answer->has(zt::SYS_ERROR)) {
		std::fprintf(stderr, "served_peer: hello refused: %s\n",
			answer ? answer->get<std::string>(zt::SYS_ERROR_TEXT).c_str() : peer->error().c_str());
		return 1;
	}
	std::printf("served_peer: connection %u\n", peer->number());
	std::fflush(stdout);

	for (;;) {
		auto m = peer->receive(std::chrono::hours(1));
		if (!m) {
			if (peer->closed())
				return 0;
			continue;
		}
		if (!m->get<bool>(zt::SYS_WANTS_REPLY) || m->get<bool>(zt::SYS_IS_REPLY))
			continue;
		zt::message reply = *m;
		std::vector<uint32_t> system;
		for (const auto& field : reply)
			if (field.key >= 0xff0000)
				system.push_back(field.key);
		for (uint32_t key : system)
			reply.remove(key);
		reply.insert_vector(zt::SYS_TO, m->get<BusPeer::Path>(zt::SYS_SOURCE));
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, m->get<uint32_t>(zt::SYS_REQID));
		reply.insert(zt::SYS_COMMAND, m->get<uint32_t>(zt::SYS_COMMAND));
		if (!peer->send(reply))
			return 0;
	}
}
