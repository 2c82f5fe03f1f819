// Questions out on the shared socket: ids, tries, answers and ICMP errors.
#include "platform/talmord/server_questions.h"

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/talmord/dns_answer.h"

namespace talmord {

namespace {

// A server that does not answer is asked again once, then the question
// fails: the first try waits this long, the second twice as long.
constexpr std::chrono::milliseconds kFirstTryWait{1500};
constexpr std::chrono::milliseconds kLastTryWait{3000};
// Answers read at one readiness, so that a flood leaves room for the bus.
constexpr int kReadsPerTurn = 64;
// Without EDNS an answer over UDP holds at most 512 bytes; room for more.
constexpr size_t kAnswerBytes = 4096;
// Room for the answers of a burst of questions that come before the loop
// reads them (the kernel may cap it lower).
constexpr int kQuestionReceiveBufferBytes = 512 * 1024;

uint16_t randomId()
{
	uint16_t id = 0;
	if (::getrandom(&id, sizeof id, GRND_NONBLOCK) != sizeof id)
		id = uint16_t(::random());
	return id;
}

}  // namespace

struct ServerQuestions::Question {
	explicit Question(zt::ThinRunner* runner) : timeout({}, runner) {}
	uint32_t address = 0;  // network order
	uint16_t port = 0;     // host order
	std::string query;     // as sent, id included
	bool askedAgain = false;
	Answered answered = nullptr;
	void* arg = nullptr;
	zt::Timer timeout;
};

ServerQuestions::ServerQuestions(zt::ThinRunner& runner) : runner_(runner) {}

ServerQuestions::~ServerQuestions()
{
	while (!open_.empty())
		finish(open_.begin()->first, ARES_EDESTRUCTION);
	if (socket_ >= 0)
		runner_.closeSocket(socket_);
}

std::optional<uint16_t> ServerQuestions::ask(uint32_t address, uint16_t port, const std::string& name, int type,
	Answered answered, void* arg)
{
	// Ids are drawn at random, so that an answer is hard to forge; one in use
	// gives the next free one.
	uint16_t id = randomId();
	for (size_t tried = 0; open_.count(id); tried++, id++)
		if (tried > 0xffff) {
			answered(arg, ARES_ENOMEM, nullptr, 0);
			return std::nullopt;
		}
	unsigned char* bytes = nullptr;
	int length = 0;
	int status = ares_create_query(name.c_str(), ns_c_in, type, id, 1, &bytes, &length, 0);
	if (status != ARES_SUCCESS) {
		answered(arg, status, nullptr, 0);
		return std::nullopt;
	}
	auto question = std::make_unique<Question>(&runner_);
	question->address = address;
	question->port = port;
	question->query.assign(reinterpret_cast<const char*>(bytes), size_t(length));
	ares_free_string(bytes);
	question->answered = answered;
	question->arg = arg;
	if (!openSocket()) {
		answered(arg, ARES_ECONNREFUSED, nullptr, 0);
		return std::nullopt;
	}
	question->timeout.setCallback([this, id] { onTimeout(id); });
	question->timeout.start(kFirstTryWait);
	Question& asked = *open_.emplace(id, std::move(question)).first->second;
	send(asked);
	// A send the kernel refused outright has answered it.
	return open_.count(id) ? std::optional<uint16_t>(id) : std::nullopt;
}

void ServerQuestions::cancel(uint16_t id)
{
	if (open_.count(id))
		finish(id, ARES_ECANCELLED);
}

bool ServerQuestions::openSocket()
{
	if (socket_ >= 0)
		return true;
	int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	// ICMP errors about what was sent come on the socket's error queue, with
	// the datagram they concern: that tells which question met nobody.
	int on = 1;
	::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
	int room = kQuestionReceiveBufferBytes;
	::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
	socket_ = fd;
	runner_.addSocket(fd, zt::ThinRunner::Read, [this](int, uint32_t events) { onSocket(events); });
	return true;
}

void ServerQuestions::send(Question& question)
{
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_addr.s_addr = question.address;
	to.sin_port = htons(question.port);
	ssize_t sent = ::sendto(socket_, question.query.data(), question.query.size(), MSG_NOSIGNAL,
		reinterpret_cast<const sockaddr*>(&to), sizeof to);
	// A datagram the kernel had no room for is as good as lost on the way:
	// the next try sends it again.
	if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR)
		finish(readBe16(reinterpret_cast<const unsigned char*>(question.query.data())), ARES_ECONNREFUSED);
}

void ServerQuestions::onTimeout(uint16_t id)
{
	auto it = open_.find(id);
	if (it == open_.end())
		return;
	Question& question = *it->second;
	if (question.askedAgain) {
		finish(id, ARES_ETIMEOUT);
		return;
	}
	question.askedAgain = true;
	question.timeout.start(kLastTryWait);
	send(question);
}

void ServerQuestions::onSocket(uint32_t events)
{
	if (events & zt::ThinRunner::Error)
		readErrors();
	if (events & zt::ThinRunner::Read)
		readAnswers();
}

void ServerQuestions::readAnswers()
{
	unsigned char answer[kAnswerBytes];
	for (int reads = 0; reads < kReadsPerTurn && socket_ >= 0; reads++) {
		sockaddr_in from{};
		socklen_t fromLength = sizeof from;
		ssize_t got = ::recvfrom(socket_, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
		if (got >= 0) {
			take(answer, size_t(got), from);
			continue;
		}
		if (errno == EAGAIN || errno == EWOULDBLOCK)
			return;
		// An ICMP error reported on the socket: its datagram is on the error queue.
		if (errno != EINTR)
			readErrors();
	}
}

void ServerQuestions::readErrors()
{
	for (int reads = 0; reads < kReadsPerTurn && socket_ >= 0; reads++) {
		unsigned char sent[kDnsHeaderBytes];
		sockaddr_in to{};
		char control[256];
		iovec part{sent, sizeof sent};
		msghdr error{};
		error.msg_name = &to;
		error.msg_namelen = sizeof to;
		error.msg_iov = &part;
		error.msg_iovlen = 1;
		error.msg_control = control;
		error.msg_controllen = sizeof control;
		ssize_t got = ::recvmsg(socket_, &error, MSG_ERRQUEUE | MSG_DONTWAIT);
		if (got < 0)
			return;
		bool fromIcmp = false;
		for (cmsghdr* c = CMSG_FIRSTHDR(&error); c; c = CMSG_NXTHDR(&error, c))
			if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
				fromIcmp = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c))->ee_origin == SO_EE_ORIGIN_ICMP;
		if (!fromIcmp || got < 2)
			continue;
		uint16_t id = readBe16(sent);
		if (askedOf(id, to))
			finish(id, ARES_ECONNREFUSED);
	}
}

void ServerQuestions::take(const unsigned char* answer, size_t length, const sockaddr_in& from)
{
	// Not an answer (no header, or a question), or none to a question of ours: dropped.
	std::optional<uint16_t> id = dnsAnswerId(answer, length);
	if (!id)
		return;
	Question* question = askedOf(*id, from);
	if (!question || !answersQuestion(question->query, answer, length))
		return;
	finish(*id, dnsAnswerStatus(answer, length), answer, int(length));
}

ServerQuestions::Question* ServerQuestions::askedOf(uint16_t id, const sockaddr_in& from)
{
	auto it = open_.find(id);
	if (it == open_.end() || from.sin_family != AF_INET || from.sin_addr.s_addr != it->second->address ||
		ntohs(from.sin_port) != it->second->port)
		return nullptr;
	return it->second.get();
}

void ServerQuestions::finish(uint16_t id, int status, const unsigned char* answer, int length)
{
	auto it = open_.find(id);
	std::unique_ptr<Question> question = std::move(it->second);
	open_.erase(it);
	if (open_.empty()) {
		// The table keeps the buckets of its busiest moment until replaced.
		decltype(open_)().swap(open_);
		if (socket_ >= 0)
			runner_.closeSocket(socket_);
		socket_ = -1;
	}
	question->answered(question->arg, status, answer, length);
}

}  // namespace talmord
