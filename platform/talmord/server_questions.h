// ServerQuestions: DNS questions to servers that the caller names, all of
// them over one UDP socket on a runner. Each question in flight holds its
// query's bytes, its server and a time-out, some two hundred bytes, whatever
// the number of servers asked: a resolver channel of its own for each server
// cost some 74 KiB, and a server that never answers kept it for seconds.
// Answers are taken only from the server asked, with the question's id and
// the same question; an ICMP error about a question (nothing listens at the
// server's port) ends it at once, as a refusal. The socket is opened for the
// first question and closed when the last one ends, so that an idle
// resolver holds nothing and each burst of questions asks from a fresh port.
// c-ares builds the queries and reads the answers; its status codes (and
// texts) are the outcomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/courier/runner.h"

struct sockaddr_in;

namespace talmord {

class ServerQuestions {
public:
	// status ARES_SUCCESS with the answer's bytes, or c-ares' status of the
	// failure (with the answer's bytes when a server's answer said it).
	using Answered = void (*)(void* arg, int status, const unsigned char* answer, int length);

	explicit ServerQuestions(zt::ThinRunner& runner);
	// Every question still open is answered ARES_EDESTRUCTION first.
	~ServerQuestions();
	ServerQuestions(const ServerQuestions&) = delete;
	ServerQuestions& operator=(const ServerQuestions&) = delete;

	// Asks server address (network order) at port (host order) for the
	// records of type (ns_t_a, ns_t_ptr) of name, recursion desired.
	// answered runs once, on the runner, possibly before the call returns:
	// the question's id while it is open, nullopt when it was answered already.
	std::optional<uint16_t> ask(uint32_t address, uint16_t port, const std::string& name, int type, Answered answered,
		void* arg);
	// Ends open question id at once (answered runs with ARES_ECANCELLED);
	// nothing when it is not open.
	void cancel(uint16_t id);

	size_t open() const { return open_.size(); }

private:
	struct Question;
	bool openSocket();
	void send(Question& question);
	void onTimeout(uint16_t id);
	void onSocket(uint32_t events);
	void readAnswers();
	void readErrors();
	void take(const unsigned char* answer, size_t length, const sockaddr_in& from);
	// The question with id asked of from, or nullptr.
	Question* askedOf(uint16_t id, const sockaddr_in& from);
	void finish(uint16_t id, int status, const unsigned char* answer = nullptr, int length = 0);

	zt::ThinRunner& runner_;
	int socket_ = -1;
	std::unordered_map<uint16_t, std::unique_ptr<Question>> open_;  // by query id
};

}  // namespace talmord
