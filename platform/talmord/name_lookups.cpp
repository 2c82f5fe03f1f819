// Look-ups: DNS on the chosen channel, the hosts file after a failed DNS
// answer, and the one answer each look-up gets.
#include "platform/talmord/name_lookups.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"

namespace talmord {

namespace {

// Channels of servers named by callers; idle ones beyond this are closed.
constexpr size_t kMaxDirectChannels = 16;

// c-ares' library set-up counts its users but is not safe between threads,
// and each service of talmord runs on a thread of its own.
std::mutex libraryLock;

// Every service of talmord looks names up on a thread of its own.
std::atomic<size_t> lookupsInFlight{0};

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

std::string joined(const std::vector<std::string>& texts)
{
	std::string out;
	for (const std::string& t : texts)
		out += (out.empty() ? "" : ",") + t;
	return out;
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
	Done done;
	bool byName = true;              // else by address
	std::string name;                // by name
	in_addr address{};               // by address
	bool direct = false;             // the caller named the server: DNS only
	AresChannel* channel = nullptr;  // the DNS channel asked
	bool dnsDone = false;            // DNS has failed; the hosts file is asked
	std::string dnsError;            // why DNS gave nothing
};

NameLookups::NameLookups(zt::ThinRunner& runner, zt::AllowList allowed) : runner_(runner), allowed_(std::move(allowed))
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
										 : "system DNS server: " + allowed_.refusal(joined(refused));
		zt::logWarning({}, "resolver: " + systemRefusal_ + "; names go to the hosts file only");
	}
}

NameLookups::~NameLookups()
{
	// Destroying a channel answers its open questions (ARES_EDESTRUCTION).
	direct_.clear();
	system_.reset();
	hostsFile_.reset();
	if (libraryStarted_)
		stopLibrary();
}

size_t NameLookups::inFlight() { return lookupsInFlight.load(std::memory_order_relaxed); }

void NameLookups::byName(const std::string& name, std::optional<Server> server, Done done)
{
	auto lookup = std::make_unique<Lookup>();
	lookup->done = std::move(done);
	lookup->name = name;
	start(std::move(lookup), server);
}

void NameLookups::byAddress(in_addr address, std::optional<Server> server, Done done)
{
	auto lookup = std::make_unique<Lookup>();
	lookup->done = std::move(done);
	lookup->byName = false;
	lookup->address = address;
	start(std::move(lookup), server);
}

void NameLookups::start(std::unique_ptr<Lookup> lookup, std::optional<Server> server)
{
	lookup->owner = this;
	lookupsInFlight++;
	if (!setupError_.empty()) {
		finish(lookup.release(), {{}, {}, setupError_});
		return;
	}
	lookup->direct = server.has_value();
	if (server) {
		std::string error;
		lookup->channel = directChannel(*server, &error);
		if (!lookup->channel) {
			finish(lookup.release(), {{}, {}, error});
			return;
		}
	} else if (systemRefusal_.empty()) {
		lookup->channel = system_.get();
	}
	if (lookup->channel) {
		askDns(lookup.release());
	} else {
		lookup->dnsError = systemRefusal_;
		askHostsFile(lookup.release());
	}
}

AresChannel* NameLookups::directChannel(const Server& server, std::string* error)
{
	auto key = std::make_pair(server.address, server.port);
	if (auto it = direct_.find(key); it != direct_.end())
		return it->second.get();
	for (auto it = direct_.begin(); direct_.size() >= kMaxDirectChannels && it != direct_.end();)
		it = it->second->asked == 0 ? direct_.erase(it) : std::next(it);
	std::unique_ptr<AresChannel> channel = AresChannel::open(runner_, "b", error);
	if (!channel || !channel->setServer(server.address, server.port, error))
		return nullptr;
	return direct_.emplace(key, std::move(channel)).first->second.get();
}

void NameLookups::askDns(Lookup* lookup)
{
	// The callback may run (and free lookup) before the call returns.
	AresChannel* channel = lookup->channel;
	channel->asked++;
	if (!lookup->byName)
		ares_gethostbyaddr(channel->get(), &lookup->address, sizeof lookup->address, AF_INET, &NameLookups::onHost,
			lookup);
	else if (lookup->direct)
		ares_query(channel->get(), lookup->name.c_str(), ns_c_in, ns_t_a, &NameLookups::onAddressRecords, lookup);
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

void NameLookups::onAddressRecords(void* arg, int status, int, unsigned char* answer, int length)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	lookup->channel->asked--;
	if (status == ARES_SUCCESS) {
		// c-ares reads the answer; the records keep the order the server gave.
		hostent* host = nullptr;
		status = ares_parse_a_reply(answer, length, &host, nullptr, nullptr);
		std::vector<zt::Be32> addresses = host ? addressesOf(*host) : std::vector<zt::Be32>{};
		if (host)
			ares_free_hostent(host);
		if (status == ARES_SUCCESS && !addresses.empty()) {
			finish(lookup, {addresses, {}, {}});
			return;
		}
		if (status == ARES_SUCCESS)
			status = ARES_ENODATA;
	}
	lookup->owner->dnsFailed(lookup, status);
}

void NameLookups::onHost(void* arg, int status, int, hostent* host)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	if (!lookup->dnsDone)
		lookup->channel->asked--;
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
	// A server named by the caller is the only source asked; a channel
	// being destroyed means talmord is stopping.
	if (lookup->direct || status == ARES_EDESTRUCTION)
		finish(lookup, {{}, {}, lookup->dnsError});
	else
		askHostsFile(lookup);
}

void NameLookups::finish(Lookup* lookup, const Answer& answer)
{
	std::unique_ptr<Lookup> done(lookup);
	lookupsInFlight--;
	if (done->done)
		done->done(answer);
}

}  // namespace talmord
