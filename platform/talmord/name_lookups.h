// NameLookups: names to IPv4 addresses and addresses to names on a runner,
// never blocking it. DNS goes to the system's servers that the allow-list
// lets through, through c-ares, or to one server the caller names (which the
// caller has checked), through ServerQuestions; without a named server the
// hosts file answers what DNS did not. Every service of talmord that needs a
// name resolved uses this, so that no DNS query ever leaves for a server
// outside the list. The look-ups in flight in the whole process are bounded,
// and after a burst of them the heap they freed goes back to the system.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/courier/message.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/allow_list.h"
#include "platform/talmord/resolver_channel.h"
#include "platform/talmord/server_questions.h"

namespace talmord {

class NameLookups {
public:
	// What a look-up found; error empty when it found something.
	struct Answer {
		std::vector<zt::Be32> addresses;  // by name, in answer order
		std::vector<std::string> names;   // by address
		std::string error;
	};
	using Done = std::function<void(const Answer&)>;
	// A DNS server named by the caller: address in network order, port in host order.
	struct Server {
		uint32_t address = 0;
		uint16_t port = 53;
	};

	// Look-ups in flight at once in the whole process; more are refused.
	static constexpr size_t kMaxInFlight = 8192;

	NameLookups(zt::ThinRunner& runner, zt::AllowList allowed);
	// Open look-ups get their done with an error first.
	~NameLookups();
	NameLookups(const NameLookups&) = delete;
	NameLookups& operator=(const NameLookups&) = delete;

	// Look-ups of every NameLookups of the process waiting for their answer.
	static size_t inFlight();

	// Why no look-up can work at all (c-ares could not start), empty when they can.
	const std::string& setupError() const { return setupError_; }

	// A look-up's number, for cancel; not reused while this object lives.
	using Id = uint64_t;

	// done runs once, on the runner, possibly before the call returns.
	Id byName(const std::string& name, std::optional<Server> server, Done done);
	Id byAddress(in_addr address, std::optional<Server> server, Done done);
	// Look-up id answers nobody: done never runs. A question at a server the
	// caller named ends at once; one on the system's servers (c-ares, which
	// cancels only all its questions together) runs on to its time-out.
	// Nothing when the look-up has ended.
	void cancel(Id id);

private:
	struct Lookup;
	Id start(std::unique_ptr<Lookup> lookup, std::optional<Server> server);
	void askServer(Lookup* lookup, const Server& server);
	void askDns(Lookup* lookup);
	void askHostsFile(Lookup* lookup);
	static void finish(Lookup* lookup, const Answer& answer);
	static Answer recordsOf(const Lookup& lookup, const unsigned char* answer, int length, int* status);
	static void onAddressRecords(void* lookup, int status, int timeouts, unsigned char* answer, int length);
	static void onServerAnswer(void* lookup, int status, const unsigned char* answer, int length);
	static void onHost(void* lookup, int status, int timeouts, hostent* host);
	void dnsFailed(Lookup* lookup, int status);

	zt::ThinRunner& runner_;
	zt::AllowList allowed_;
	bool libraryStarted_ = false;
	std::string setupError_;
	// The look-ups not yet finished; before the sources, whose end finishes theirs.
	std::unordered_map<Id, Lookup*> open_;
	Id lastId_ = 0;
	std::unique_ptr<AresChannel> system_;  // the system's servers that are allowed
	std::string systemRefusal_;            // why the system channel asks nobody, empty when it asks
	std::unique_ptr<AresChannel> hostsFile_;
	ServerQuestions servers_;  // for look-ups at a server named by the caller
};

}  // namespace talmord
