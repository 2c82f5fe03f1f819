// Forged DNS answers through the real talmord: a DNS server of the test's
// own on loopback answers each question of the resolver service with a
// crafted datagram, one kind of forgery a look-up. None may be taken (the
// look-up waits on and times out); the true answer after a thousand wrong
// ones is.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/message_json.h"
#include "platform/wire/talmord_wire.h"
#include "tests/support/ports.h"
#include "tests/support/support.h"

namespace {

constexpr size_t kHeaderBytes = 12;
constexpr const char* kTimedOut = "Timeout while contacting DNS servers";
constexpr uint8_t kForgedAddress[4] = {10, 6, 6, 6};
constexpr uint8_t kTrueAddress[4] = {10, 0, 0, 42};

// The ways an answer can fail to be the one to a question asked.
enum class Forgery { OtherPort, OtherAddress, WrongId, OtherName, OtherType, ReplyBitClear };

const std::pair<Forgery, const char*> kForgeries[] = {
	{Forgery::OtherPort, "from another port of the server's address"},
	{Forgery::OtherAddress, "from another address at the server's port"},
	{Forgery::WrongId, "with another id"},
	{Forgery::OtherName, "for another name"},
	{Forgery::OtherType, "for another type"},
	{Forgery::ReplyBitClear, "with the reply bit clear"},
};

sockaddr_in loopback(const char* address, uint16_t port)
{
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(port);
	::inet_pton(AF_INET, address, &a.sin_addr);
	return a;
}

int boundSocket(const sockaddr_in& at)
{
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
		::close(fd);
		return -1;
	}
	return fd;
}

// The question's name, from its labels ("case3.test").
std::string questionName(const std::string& query)
{
	std::string name;
	for (size_t at = kHeaderBytes; at < query.size() && query[at] != 0;) {
		size_t length = uint8_t(query[at]);
		if (!name.empty())
			name += '.';
		name += query.substr(at + 1, length);
		at += 1 + length;
	}
	return name;
}

// An answer to query: the query with the reply bit set and one A record
// (a pointer to the question's name, class IN, a minute, address).
std::string answerTo(const std::string& query, const uint8_t (&address)[4])
{
	std::string answer = query;
	answer[2] = char(uint8_t(answer[2]) | 0x80);
	answer[3] = char(0x80);  // recursion available, no error
	answer[7] = 1;           // one answer record
	const uint8_t record[] = {0xc0, 0x0c, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
	answer.append(reinterpret_cast<const char*>(record), sizeof record);
	answer.append(reinterpret_cast<const char*>(address), 4);
	return answer;
}

// The server at 127.0.0.1:port, and the sockets forgeries come from: the
// same address at another port, and 127.0.0.2 at the same port.
class CraftedServer {
public:
	explicit CraftedServer(uint16_t port)
		: server_(boundSocket(loopback("127.0.0.1", port))),
		  otherPort_(boundSocket(loopback("127.0.0.1", 0))),
		  otherAddress_(boundSocket(loopback("127.0.0.2", port)))
	{
	}
	~CraftedServer()
	{
		for (int fd : {server_, otherPort_, otherAddress_})
			if (fd >= 0)
				::close(fd);
	}
	CraftedServer(const CraftedServer&) = delete;
	CraftedServer& operator=(const CraftedServer&) = delete;

	bool bound() const { return server_ >= 0 && otherPort_ >= 0 && otherAddress_ >= 0; }

	// The next question, with where it came from; nullopt when none came
	// within a tenth of a second.
	std::optional<std::pair<std::string, sockaddr_in>> nextQuestion()
	{
		pollfd ready{server_, POLLIN, 0};
		if (::poll(&ready, 1, 100) != 1)
			return std::nullopt;
		char bytes[512];
		sockaddr_in from{};
		socklen_t fromLength = sizeof from;
		ssize_t got = ::recvfrom(server_, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
		if (got < ssize_t(kHeaderBytes))
			return std::nullopt;
		return std::make_pair(std::string(bytes, size_t(got)), from);
	}

	void answerTrue(const std::string& query, const sockaddr_in& to)
	{
		send(server_, answerTo(query, kTrueAddress), to);
	}

	void forge(Forgery forgery, const std::string& query, const sockaddr_in& to)
	{
		std::string answer = answerTo(query, kForgedAddress);
		int from = server_;
		switch (forgery) {
		case Forgery::OtherPort:
			from = otherPort_;
			break;
		case Forgery::OtherAddress:
			from = otherAddress_;
			break;
		case Forgery::WrongId:
			answer[1] = char(uint8_t(answer[1]) ^ 0x01);
			break;
		case Forgery::OtherName:
			answer[kHeaderBytes + 1] = char(answer[kHeaderBytes + 1] + 1);  // "case3" becomes "dase3"
			break;
		case Forgery::OtherType: {
			size_t type = kHeaderBytes + questionName(query).size() + 2;
			answer[type] = 0;
			answer[type + 1] = 28;  // AAAA
			break;
		}
		case Forgery::ReplyBitClear:
			answer[2] = char(uint8_t(answer[2]) & 0x7f);
			break;
		}
		send(from, answer, to);
	}

private:
	static void send(int fd, const std::string& bytes, const sockaddr_in& to)
	{
		::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
	}

	int server_;
	int otherPort_;
	int otherAddress_;
};

// Bytes waiting in the receive queue of the UDP socket bound to port, from
// /proc/net/udp; nullopt when there is none.
std::optional<unsigned long> receiveQueueOf(uint16_t port)
{
	std::ifstream table("/proc/net/udp");
	std::string line;
	std::getline(table, line);
	while (std::getline(table, line)) {
		std::istringstream fields(line);
		std::string slot, local, remote, state, queues;
		fields >> slot >> local >> remote >> state >> queues;
		if (local.size() > 4 && std::stoul(local.substr(local.size() - 4), nullptr, 16) == port)
			return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16);
	}
	return std::nullopt;
}

class ResolverForgeryTest : public wardex::test::BusFixture {
protected:
	void SetUp() override
	{
		BusFixture::SetUp();
		ASSERT_NE(startProgram(TALMORD_BIN, {}, talmord::kResolverService), nullptr);
		port_ = wardex::test::reservedPort();
		ASSERT_NE(port_, 0);
		server_ = std::make_unique<CraftedServer>(port_);
		ASSERT_TRUE(server_->bound()) << "cannot bind the test's DNS server on loopback: " << std::strerror(errno);
		asker_ = connectClient();
		ASSERT_NE(asker_, nullptr);
	}

	void TearDown() override
	{
		serving_ = false;
		if (serve_.joinable())
			serve_.join();
		BusFixture::TearDown();
	}

	// Serves the questions with answer(query, from) until the test ends.
	template <class Answer>
	void serve(Answer answer)
	{
		serve_ = std::thread([this, answer]() mutable {
			while (serving_)
				if (auto question = server_->nextQuestion())
					answer(question->first, question->second);
		});
	}

	void ask(const std::string& name, uint32_t id)
	{
		zt::message m;
		m.insert(talmord::kResolveName, name);
		m.insert(talmord::kResolveServer, zt::Be32{loopback("127.0.0.1", 0).sin_addr.s_addr});
		m.insert(talmord::kResolvePort, uint32_t(port_));
		m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{talmord::kResolverService});
		m.insert(zt::SYS_COMMAND, talmord::kCmdResolveName);
		m.insert(zt::SYS_WANTS_REPLY, true);
		m.insert(zt::SYS_REQID, id);
		ASSERT_TRUE(asker_->send(m)) << asker_->error();
	}

	// The next count replies, by request id; the broker's notices of other
	// clients that come on the same connection are passed over.
	std::map<uint32_t, zt::message> replies(size_t count)
	{
		std::map<uint32_t, zt::message> got;
		while (got.size() < count) {
			auto reply = asker_->receive(std::chrono::seconds(60));
			if (!reply) {
				ADD_FAILURE() << "after " << got.size() << " replies: " << asker_->error();
				break;
			}
			if (reply->get<bool>(zt::SYS_IS_REPLY))
				got.emplace(reply->get<uint32_t>(zt::SYS_REQID), *reply);
		}
		return got;
	}

	static std::vector<std::string> addresses(const zt::message& reply)
	{
		std::vector<std::string> out;
		for (zt::Be32 a : reply.get<std::vector<zt::Be32>>(talmord::kResolvedAddresses)) {
			char text[INET_ADDRSTRLEN] = "";
			::inet_ntop(AF_INET, &a.value, text, sizeof text);
			out.push_back(text);
		}
		return out;
	}

	uint16_t port_ = 0;
	std::unique_ptr<CraftedServer> server_;
	std::unique_ptr<wardex::test::BusPeer> asker_;
	std::atomic<bool> serving_{true};
	std::thread serve_;
};

TEST_F(ResolverForgeryTest, NoForgedAnswerIsTaken)
{
	// Look-up i is for "case<i>.test", and each of its questions (the first
	// try and the second) gets forgery i.
	serve([this](const std::string& query, const sockaddr_in& from) {
		unsigned i = 0;
		if (std::sscanf(questionName(query).c_str(), "case%u.test", &i) == 1 && i < std::size(kForgeries))
			server_->forge(kForgeries[i].first, query, from);
	});
	for (uint32_t i = 0; i < std::size(kForgeries); i++)
		ask("case" + std::to_string(i) + ".test", i + 1);
	std::map<uint32_t, zt::message> got = replies(std::size(kForgeries));
	for (uint32_t i = 0; i < std::size(kForgeries); i++) {
		const zt::message& reply = got[i + 1];
		EXPECT_EQ(zt::getErrorText(reply), kTimedOut)
			<< "an answer " << kForgeries[i].second << ": " << zt::toJson(reply);
		EXPECT_FALSE(reply.has(talmord::kResolvedAddresses)) << kForgeries[i].second << ": " << zt::toJson(reply);
	}
}

TEST_F(ResolverForgeryTest, TheTrueAnswerAfterAThousandForgedOnesIsTaken)
{
	constexpr int kForged = 1000;
	// A hundred at a time, each lot read by talmord before the next is sent,
	// so that none is dropped for want of room in its socket's queue.
	constexpr int kPerLot = 100;
	std::atomic<int> drainsMissed{0};
	serve([&, answered = false](const std::string& query, const sockaddr_in& from) mutable {
		if (answered)
			return;  // the second try of a question already answered
		answered = true;
		for (int sent = 0; sent < kForged; sent++) {
			server_->forge(kForgeries[sent % std::size(kForgeries)].first, query, from);
			if ((sent + 1) % kPerLot != 0)
				continue;
			auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
			while (receiveQueueOf(ntohs(from.sin_port)).value_or(0) != 0 && std::chrono::steady_clock::now() < giveUp)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			drainsMissed += receiveQueueOf(ntohs(from.sin_port)).value_or(0) != 0;
		}
		server_->answerTrue(query, from);
	});
	ask("true.test", 1);
	std::map<uint32_t, zt::message> got = replies(1);
	EXPECT_EQ(drainsMissed, 0) << "talmord did not read the forged answers";
	ASSERT_FALSE(zt::isError(got[1])) << zt::toJson(got[1]);
	EXPECT_EQ(addresses(got[1]), std::vector<std::string>{"10.0.0.42"}) << zt::toJson(got[1]);
}

}  // namespace
