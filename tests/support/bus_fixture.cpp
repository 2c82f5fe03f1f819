/*
 * Runs a courierd process under a fresh root for each test and keeps one greeted connection,
 * query_, to ask it which numbers are served. Readiness is found by polling: startBroker retries
 * the connect and startProgram repeats the question until it succeeds, the process ends or
 * kStartWait runs out. TearDown stops the programs, last started first, and then the broker, while
 * the root stays until the destructor.
 */
#include "tests/support/bus_fixture.h"

#include <signal.h>

#include <algorithm>
#include <thread>

#include "platform/courier/keys.h"

namespace wardex::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPoll = std::chrono::milliseconds(20);

}  // namespace

void BusFixture::SetUp()
{
	root_ = std::make_unique<TestRoot>();
	startBroker();
}

void BusFixture::restartBroker()
{
	killBroker();
	// An ASSERT in killBroker returns from that method only, so its failure has to be looked for
	// here before a second broker is started.
	ASSERT_FALSE(HasFatalFailure());
	startBroker();
}

void BusFixture::killBroker()
{
	// This connection belongs to the old broker; until startBroker makes a new one, servedNumbers
	// gives nullopt.
	query_.reset();
	::kill(broker_->pid(), SIGKILL);
	ASSERT_TRUE(broker_->wait(std::chrono::seconds(10))) << "courierd outlived SIGKILL";
}

void BusFixture::startBroker()
{
	broker_ = std::make_unique<Process>(COURIERD_BIN, std::vector<std::string>{}, root_->path());
	auto deadline = Clock::now() + kStartWait;
	std::string error;
	for (;;) {
		query_ = BusPeer::connect(socketPath(), &error);
		if (query_)
			break;
		// A broker that has ended stops the wait at once instead of using up the full 30 seconds.
		if (!broker_->running() || Clock::now() >= deadline) {
			FAIL() << "courierd did not accept on " << socketPath() << " (" << error << "; "
				   << (broker_->running() ? "still running"
										  : "ended with status " + std::to_string(broker_->exitStatus()))
				   << ")\n"
				   << broker_->takeReport();
		}
		std::this_thread::sleep_for(kPoll);
	}
	// A connect can succeed before the broker handles any message, so only an answered hello
	// counts as started.
	auto answer = query_->hello();
	if (!answer || answer->has(zt::SYS_ERROR))
		FAIL() << "courierd did not greet the fixture: " << query_->error() << "\n" << broker_->takeReport();
}

void BusFixture::TearDown()
{
	query_.reset();
	// Programs first, the broker last, so that they see an orderly end.
	for (auto it = programs_.rbegin(); it != programs_.rend(); ++it)
		it->reset();
	programs_.clear();
	broker_.reset();
}

BusFixture::~BusFixture() { root_.reset(); }

std::optional<std::vector<uint32_t>> BusFixture::servedNumbers()
{
	if (!query_)
		return std::nullopt;
	auto reply = query_->call({zt::BUS_BROKER}, zt::CMD_GET);
	if (!reply || reply->has(zt::SYS_ERROR))
		return std::nullopt;
	return reply->get<std::vector<uint32_t>>(zt::BUS_SERVES);
}

Process* BusFixture::startProgram(const std::string& path, const std::vector<std::string>& args, uint32_t servedNumber)
{
	// Stored before the wait, so that TearDown also stops a program for which nullptr is returned.
	programs_.push_back(std::make_unique<Process>(path, args, root_->path()));
	Process* program = programs_.back().get();
	auto deadline = Clock::now() + kStartWait;
	for (;;) {
		auto served = servedNumbers();
		// This does not tell who serves the number: one already served by another program would
		// end the wait at once.
		if (served && std::count(served->begin(), served->end(), servedNumber))
			return program;
		if (!served) {
			ADD_FAILURE() << "courierd does not answer while waiting for " << servedNumber << "\n"
						  << broker_->takeReport() << program->takeReport();
			return nullptr;
		}
		if (!program->running() || Clock::now() >= deadline) {
			std::string state = program->running() ? "still running after " + std::to_string(kStartWait.count()) + " s"
												   : "ended with status " + std::to_string(program->exitStatus());
			ADD_FAILURE() << program->name() << " did not come to serve " << servedNumber << " (" << state << ")\n"
						  << program->takeReport();
			return nullptr;
		}
		std::this_thread::sleep_for(kPoll);
	}
}

std::unique_ptr<BusPeer> BusFixture::connectClient(std::optional<uint32_t> wantBits)
{
	std::string error;
	auto peer = BusPeer::connect(socketPath(), &error);
	if (!peer) {
		ADD_FAILURE() << error;
		return nullptr;
	}
	auto answer = peer->hello({}, wantBits);
	if (!answer || answer->has(zt::SYS_ERROR)) {
		ADD_FAILURE() << "hello refused: " << (answer ? answer->get<std::string>(zt::SYS_ERROR_TEXT) : peer->error());
		return nullptr;
	}
	return peer;
}

}  // namespace wardex::test
