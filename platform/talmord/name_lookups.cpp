// Look-ups: DNS at the named server or on the system's channel, the hosts
// file after a failed DNS answer, and the one answer each look-up gets.
#include "platform/talmord/name_lookups.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "platform/kitbag/process_memory.h"
#include "platform/talmord/joined_text.h"

namespace talmord {

namespace {

// c-ares' library set-up counts its users but is not safe between threads,
// and each service of talmord runs on a thread of its own.
std::mutex libraryLock;

// Every service of talmord looks names up on a thread of its own.
std::atomic<size_t> lookupsInFlight{0};
// The most in flight since the heap was last given back. A burst ends when a
// quarter of its look-ups are left: what the rest held is free heap then,
// which the allocator would keep for good.
std::atomic<size_t> peakInFlight{0};
constexpr size_t kBurst = 256;

void noteStarted()
{
	size_t now = ++lookupsInFlight;
	size_t peak = peakInFlight.load(std::memory_order_relaxed);
	while (now > peak && !peakInFlight.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
	}
}

void noteEnded()
{
	size_t now = --lookupsInFlight;
	size_t peak = peakInFlight.load(std::memory_order_relaxed);
	if (peak >= kBurst && now <= peak / 4 && peakInFlight.compare_exchange_strong(peak, now))
		zt::giveBackFreeHeap();
}

int startLibrary()
{
	std::lock_guard<std::mutex> hold(libraryLock);
	return ares_library_init(ARES_LIB_INIT_ALL);
}

void stopLibrary()
{
	std::lock_guard<std::mutex> hold(libraryLock);
	ares_library_cleanup();
}

// The PTR name of an address: "4.3.2.1.in-addr.arpa" for 1.2.3.4.
std::string reverseName(in_addr address)
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(&address.s_addr);
	return std::to_string(bytes[3]) + "." + std::to_string(bytes[2]) + "." + std::to_string(bytes[1]) + "." +
		std::to_string(bytes[0]) + ".in-addr.arpa";
}

std::vector<zt::Be32> addressesOf(const hostent& host)
{
	std::vector<zt::Be32> addresses;
	if (host.h_addrtype != AF_INET || host.h_length != 4)
		return addresses;
	for (char** a = host.h_addr_list; a && *a; a++) {
		in_addr address;
		std::copy_n(*a, sizeof address, reinterpret_cast<char*>(&address));
		addresses.push_back(zt::Be32{address.s_addr});
	}
	return addresses;
}

std::vector<std::string> namesOf(const hostent& host)
{
	std::vector<std::string> names;
	auto add = [&names](const char* name) {
		if (name && *name && std::find(names.begin(), names.end(), name) == names.end())
			names.push_back(name);
	};
	add(host.h_name);
	for (char** alias = host.h_aliases; alias && *alias; alias++)
		add(*alias);
	return names;
}

}  // namespace

struct NameLookups::Lookup {
	NameLookups* owner = nullptr;
	Id id = 0;
	Done done;
	bool byName = true;                // else by address
	std::string name;                  // by name
	in_addr address{};                 // by address
	AresChannel* channel = nullptr;    // the system's DNS channel, when asked
	bool dnsDone = false;              // DNS has failed; the hosts file is asked
	std::string dnsError;              // why DNS gave nothing
	std::optional<uint16_t> question;  // while asked of a server the caller named
};

NameLookups::NameLookups(zt::ThinRunner& runner, zt::AllowList allowed)
	: runner_(runner), allowed_(std::move(allowed)), servers_(runner)
{
	int status = startLibrary();
	libraryStarted_ = status == ARES_SUCCESS;
	std::string error;
	if (libraryStarted_)
		system_ = AresChannel::open(runner_, "b", &error);
	if (system_)
		hostsFile_ = AresChannel::open(runner_, "f", &error);
	if (!hostsFile_) {
		setupError_ = "resolver unavailable: " + (libraryStarted_ ? error : ares_strerror(status));
		zt::logError({}, setupError_);
		return;
	}
	std::vector<std::string> refused;
	if (system_->keepAllowedServers(allowed_, &refused) == 0) {
		systemRefusal_ = refused.empty() ? std::string("no DNS server configured")
										 : "system DNS server: " + allowed_.refusal(joined(refused, ","));
		zt::logWarning({}, "resolver: " + systemRefusal_ + "; names go to the hosts file only");
	}
}

NameLookups::~NameLookups()
{
	// Destroying a channel answers its open questions (ARES_EDESTRUCTION),
	// as ServerQuestions does with its own when it goes after this.
	system_.reset();
	hostsFile_.reset();
	if (libraryStarted_)
		stopLibrary();
}

size_t NameLookups::inFlight() { return lookupsInFlight.load(std::memory_order_relaxed); }

NameLookups::Id NameLookups::byName(const std::string& name, std::optional<Server> server, Done done)
{
	auto lookup = std::make_unique<Lookup>();
	lookup->done = std::move(done);
	lookup->name = name;
	return start(std::move(lookup), server);
}

NameLookups::Id NameLookups::byAddress(in_addr address, std::optional<Server> server, Done done)
{
	auto lookup = std::make_unique<Lookup>();
	lookup->done = std::move(done);
	lookup->byName = false;
	lookup->address = address;
	return start(std::move(lookup), server);
}

void NameLookups::cancel(Id id)
{
	auto at = open_.find(id);
	if (at == open_.end())
		return;
	Lookup* lookup = at->second;
	lookup->done = nullptr;
	if (lookup->question)
		servers_.cancel(*lookup->question);  // finishes the look-up
}

NameLookups::Id NameLookups::start(std::unique_ptr<Lookup> lookup, std::optional<Server> server)
{
	lookup->owner = this;
	Id id = lookup->id = ++lastId_;
	open_.emplace(id, lookup.get());
	noteStarted();
	if (!setupError_.empty()) {
		finish(lookup.release(), {{}, {}, setupError_});
		return id;
	}
	if (lookupsInFlight > kMaxInFlight) {
		finish(lookup.release(), {{}, {}, "too many look-ups in flight (" + std::to_string(kMaxInFlight) + ")"});
		return id;
	}
	if (server) {
		askServer(lookup.release(), *server);
		return id;
	}
	if (systemRefusal_.empty())
		lookup->channel = system_.get();
	if (lookup->channel) {
		askDns(lookup.release());
	} else {
		lookup->dnsError = systemRefusal_;
		askHostsFile(lookup.release());
	}
	return id;
}

// A server named by the caller is the only source asked.
void NameLookups::askServer(Lookup* lookup, const Server& server)
{
	// The answer may come (and free lookup) before the call returns: then
	// there is no question to note.
	std::optional<uint16_t> question = lookup->byName
		? servers_.ask(server.address, server.port, lookup->name, ns_t_a, &NameLookups::onServerAnswer, lookup)
		: servers_.ask(server.address, server.port, reverseName(lookup->address), ns_t_ptr,
			  &NameLookups::onServerAnswer, lookup);
	if (question)
		lookup->question = question;
}

void NameLookups::askDns(Lookup* lookup)
{
	// The callback may run (and free lookup) before the call returns.
	AresChannel* channel = lookup->channel;
	if (!lookup->byName)
		ares_gethostbyaddr(channel->get(), &lookup->address, sizeof lookup->address, AF_INET, &NameLookups::onHost,
			lookup);
	else
		ares_search(channel->get(), lookup->name.c_str(), ns_c_in, ns_t_a, &NameLookups::onAddressRecords, lookup);
	channel->settle();
}

void NameLookups::askHostsFile(Lookup* lookup)
{
	lookup->dnsDone = true;
	if (lookup->byName)
		ares_gethostbyname(hostsFile_->get(), lookup->name.c_str(), AF_INET, &NameLookups::onHost, lookup);
	else
		ares_gethostbyaddr(hostsFile_->get(), &lookup->address, sizeof lookup->address, AF_INET, &NameLookups::onHost,
			lookup);
	hostsFile_->settle();
}

// What a DNS answer holds for the look-up: c-ares reads it; addresses keep
// the order the server gave. status turns to a failure when it holds nothing.
NameLookups::Answer NameLookups::recordsOf(const Lookup& lookup, const unsigned char* answer, int length, int* status)
{
	Answer found;
	hostent* host = nullptr;
	*status = lookup.byName
		? ares_parse_a_reply(answer, length, &host, nullptr, nullptr)
		: ares_parse_ptr_reply(answer, length, &lookup.address, sizeof lookup.address, AF_INET, &host);
	if (host) {
		if (lookup.byName)
			found.addresses = addressesOf(*host);
		else
			found.names = namesOf(*host);
		ares_free_hostent(host);
	}
	if (*status == ARES_SUCCESS && found.addresses.empty() && found.names.empty())
		*status = ARES_ENODATA;
	return found;
}

void NameLookups::onAddressRecords(void* arg, int status, int, unsigned char* answer, int length)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	if (status == ARES_SUCCESS) {
		Answer found = recordsOf(*lookup, answer, length, &status);
		if (status == ARES_SUCCESS) {
			finish(lookup, found);
			return;
		}
	}
	lookup->owner->dnsFailed(lookup, status);
}

void NameLookups::onServerAnswer(void* arg, int status, const unsigned char* answer, int length)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	Answer found;
	if (status == ARES_SUCCESS)
		found = recordsOf(*lookup, answer, length, &status);
	// An address's names that DNS did not give are not found, whatever the
	// reason, as c-ares says of its own look-ups by address.
	if (status != ARES_SUCCESS && status != ARES_EDESTRUCTION && !lookup->byName)
		status = ARES_ENOTFOUND;
	if (status != ARES_SUCCESS)
		found.error = ares_strerror(status);
	finish(lookup, found);
}

void NameLookups::onHost(void* arg, int status, int, hostent* host)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	if (status == ARES_SUCCESS && host) {
		Answer found;
		if (lookup->byName)
			found.addresses = addressesOf(*host);
		else
			found.names = namesOf(*host);
		if (!found.addresses.empty() || !found.names.empty()) {
			finish(lookup, found);
			return;
		}
		status = ARES_ENODATA;
	}
	if (!lookup->dnsDone) {
		lookup->owner->dnsFailed(lookup, status);
		return;
	}
	std::string why = lookup->dnsError.empty() ? std::string(ares_strerror(status)) : lookup->dnsError;
	finish(lookup, {{}, {}, why});
}

void NameLookups::dnsFailed(Lookup* lookup, int status)
{
	lookup->dnsError = ares_strerror(status);
	// A channel being destroyed means talmord is stopping.
	if (status == ARES_EDESTRUCTION)
		finish(lookup, {{}, {}, lookup->dnsError});
	else
		askHostsFile(lookup);
}

void NameLookups::finish(Lookup* lookup, const Answer& answer)
{
	std::unique_ptr<Lookup> done(lookup);
	done->owner->open_.erase(done->id);
	noteEnded();
	if (done->done)
		done->done(answer);
}

}  // namespace talmord
