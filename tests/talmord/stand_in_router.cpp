/*
 * Runs a private broker and talmord in a temporary root and reports them ready only once the bus
 * shows it. The constructor writes the configuration, start() launches the broker and then
 * talmord, and each step is polled through fresh client connections. talmord can be stopped and
 * started again on the same broker, with its log carried over between runs.
 */
#include "tests/talmord/stand_in_router.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/courier/keys.h"
#include "tests/support/waiting.h"

namespace wardex::test {

zt::IPv4 standInRouterAddress(uint32_t n)
{
	// The process id picks the middle octets, each within 1..250, and n is the last one: pid 12345
	// with n = 3 gives 127.96.50.3.
	uint32_t pid = uint32_t(::getpid());
	return zt::IPv4::fromHost((127u << 24) | ((1 + pid % 250) << 16) | ((1 + pid / 250 % 250) << 8) | n);
}

namespace {

std::string makeRoot()
{
	char folder[] = "/tmp/wxr.XXXXXX";
	// mkdtemp fills in the X's in place; on failure the root is empty, which the destructor checks
	// before it removes anything.
	return ::mkdtemp(folder) ? folder : "";
}

}  // namespace

StandInRouter::StandInRouter(uint32_t n, std::string password, std::string settings)
	: root_(makeRoot()),
	  address_(standInRouterAddress(n)),
	  password_(std::move(password)),
	  settings_(std::move(settings))
{
	std::filesystem::create_directories(root_ + "/etc");
	std::ofstream config(root_ + "/etc/router.conf");
	config << "address " << address_.toString() << "\nport 8291\nuser " << user_ << "\npassword " << password_ << "\n"
		   << settings_;
}

StandInRouter::~StandInRouter()
{
	// Both processes are let go before their folder is removed.
	talmord_.reset();
	broker_.reset();
	if (!::testing::Test::HasFailure() && !root_.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(root_, ignored);
	}
}

bool StandInRouter::waitServed(uint32_t number)
{
	return eventually([&] {
		auto peer = connectClient();
		if (!peer)
			return false;
		auto reply = peer->call({zt::BUS_BROKER}, zt::CMD_GET);
		if (!reply)
			return false;
		auto served = reply->get<std::vector<uint32_t>>(zt::BUS_SERVES);
		return std::count(served.begin(), served.end(), number) != 0;
	});
}

bool StandInRouter::start()
{
	// After stopTalmord() the broker is still there and is kept.
	if (!broker_)
		broker_ = std::make_unique<Process>(COURIERD_BIN, std::vector<std::string>{}, root_);
	if (!eventually([&] { return BusPeer::connect(socketPath()) != nullptr; })) {
		ADD_FAILURE() << "the router's courierd does not accept\n" << broker_->takeReport();
		return false;
	}
	std::vector<std::string> args{"--router", root_ + "/etc/router.conf"};
	if (ownArpTable_)
		args.insert(args.end(), {"--arp", root_ + "/etc/arp"});
	talmord_ = std::make_unique<Process>(TALMORD_BIN, args, root_);
	// The IP service connects last of all.
	if (!waitServed(zt::BUS_BROKER + 20)) {
		ADD_FAILURE() << "the router's talmord did not come to serve\n" << talmord_->takeReport();
		return false;
	}
	return true;
}

int StandInRouter::stopTalmord()
{
	if (!talmord_)
		return -1;
	int status = talmord_->stop();
	// The log has to be taken before reset() destroys the object holding it.
	earlierLogs_ += talmord_->log();
	talmord_.reset();
	return status;
}

bool StandInRouter::setArpTable(const std::string& lines)
{
	std::ofstream table(root_ + "/etc/arp");
	table << "IP address       HW type     Flags       HW address            Mask     Device\n" << lines;
	// Flushing brings a failed write to light here; start() then leaves out --arp.
	ownArpTable_ = bool(table.flush());
	return ownArpTable_;
}

std::string StandInRouter::log() const { return earlierLogs_ + (talmord_ ? talmord_->log() : ""); }

std::unique_ptr<BusPeer> StandInRouter::connectClient()
{
	auto peer = BusPeer::connect(socketPath());
	if (!peer || !peer->hello())
		return nullptr;
	return peer;
}

}  // namespace wardex::test
