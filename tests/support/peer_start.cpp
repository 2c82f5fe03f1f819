/*
 * Starts a program and polls it every 20 ms until a predicate over it holds or it exits, handing
 * over only a program that is still running.
 */
#include "tests/support/peer_start.h"

#include <gtest/gtest.h>

#include "tests/support/waiting.h"

namespace wardex::test {

PeerReady logSays(std::string text)
{
	return [text = std::move(text)](const Process& peer) { return peer.log().find(text) != std::string::npos; };
}

std::unique_ptr<Process> startPeer(const std::string& name, const std::string& path,
	const std::vector<std::string>& args, const std::string& root, const PeerReady& ready)
{
	auto peer = std::make_unique<Process>(path, args, root);
	bool up = eventually([&] { return !peer->running() || ready(*peer); }, kPeerStartLimit,
		std::chrono::milliseconds(20));
	// The wait also ends when the peer exits, so running() is asked again to tell that from
	// readiness.
	if (up && peer->running())
		return peer;
	ADD_FAILURE() << name << " did not start: " << peer->takeReport();
	return nullptr;
}

std::vector<std::string> snmpdArguments(const std::string& conf, const std::string& address)
{
	return {"-f", "-Lo", "-C", "-I", "-smux", "-c", conf, address};
}

}  // namespace wardex::test
