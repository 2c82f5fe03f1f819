// Look-ups: checking the request, DNS on the chosen channel, the hosts file
// after a failed DNS answer, and the one reply each request gets.
#include "platform/talmord/resolver_service.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>

#include <algorithm>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"

namespace talmord {

namespace {

constexpr uint32_t kDnsPort = 53;
constexpr size_t kMaxNameBytes = 255;
// Channels of servers named by requests; idle ones beyond this are closed.
constexpr size_t kMaxDirectChannels = 16;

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

struct ResolverService::Lookup {
	ResolverService* service;
	zt::message request;
	bool byName;                     // command 3; else command 4
	std::string name;                // command 3
	in_addr address{};               // command 4
	bool direct = false;             // the request named the server: DNS only
	AresChannel* channel = nullptr;  // the DNS channel asked
	bool dnsDone = false;            // DNS has failed; the hosts file is asked
	std::string dnsError;            // why DNS gave nothing
};

ResolverService::ResolverService(zt::Looper& looper, zt::AllowList allowed)
	: looper_(looper), allowed_(std::move(allowed))
{
	int status = ares_library_init(ARES_LIB_INIT_ALL);
	std::string error;
	if (status == ARES_SUCCESS)
		system_ = AresChannel::open(looper_, "b", &error);
	if (system_)
		hostsFile_ = AresChannel::open(looper_, "f", &error);
	if (!hostsFile_) {
		setupError_ = "resolver unavailable: " + (status == ARES_SUCCESS ? error : ares_strerror(status));
		zt::logError({}, "talmord: " + setupError_);
		return;
	}
	std::vector<std::string> refused;
	if (system_->keepAllowedServers(allowed_, &refused) == 0) {
		systemRefusal_ = refused.empty() ? std::string("no DNS server configured")
										 : "system DNS server: " + allowed_.refusal(joined(refused));
		zt::logWarning({}, "talmord: resolver: " + systemRefusal_ + "; names go to the hosts file only");
	}
}

ResolverService::~ResolverService()
{
	// Destroying a channel answers its open questions (ARES_EDESTRUCTION).
	direct_.clear();
	system_.reset();
	hostsFile_.reset();
	ares_library_cleanup();
}

std::optional<zt::message> ResolverService::refusal(const zt::message& request, uint32_t command) const
{
	if (!setupError_.empty())
		return zt::failedMsg(setupError_);
	if (command == kCmdResolveName) {
		std::string name = request.get<std::string>(kResolveName);
		if (name.empty())
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no name (key 3)");
		if (name.size() > kMaxNameBytes || name.find('\0') != std::string::npos)
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "not a DNS name (key 3)");
	} else if (request.kind(kResolveAddress) != zt::FieldKind::Be32) {
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no address (key 4, be32)");
	}
	if (!request.has(kResolveServer))
		return std::nullopt;
	if (request.kind(kResolveServer) != zt::FieldKind::Be32)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "server (key 1) is not a be32 address");
	zt::IPv4 server = zt::IPv4::fromBe32(request.get<zt::Be32>(kResolveServer));
	if (!allowed_.allows(server))
		return zt::failedMsg(allowed_.refusal(server.toString()));
	uint32_t port = request.get<uint32_t>(kResolvePort);
	if (port > 0xffff)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "bad port " + std::to_string(port));
	return std::nullopt;
}

std::optional<zt::message> ResolverService::command(const zt::message& request, uint32_t command)
{
	if (command != kCmdResolveName && command != kCmdResolveAddress)
		return std::nullopt;
	if (std::optional<zt::message> refused = refusal(request, command))
		return refused;
	auto lookup = std::make_unique<Lookup>();
	lookup->service = this;
	lookup->request = request;
	lookup->byName = command == kCmdResolveName;
	lookup->name = request.get<std::string>(kResolveName);
	lookup->address.s_addr = request.get<zt::Be32>(kResolveAddress).value;
	lookup->direct = request.has(kResolveServer);
	if (lookup->direct) {
		uint32_t port = request.get<uint32_t>(kResolvePort);
		std::string error;
		lookup->channel = directChannel(request.get<zt::Be32>(kResolveServer).value,
			uint16_t(port == 0 ? kDnsPort : port), &error);
		if (!lookup->channel)
			return zt::failedMsg(error);
	} else if (systemRefusal_.empty()) {
		lookup->channel = system_.get();
	}
	if (lookup->channel) {
		askDns(lookup.release());
	} else {
		lookup->dnsError = systemRefusal_;
		askHostsFile(lookup.release());
	}
	return zt::Handler::noReply();
}

AresChannel* ResolverService::directChannel(uint32_t address, uint16_t port, std::string* error)
{
	auto key = std::make_pair(address, port);
	if (auto it = direct_.find(key); it != direct_.end())
		return it->second.get();
	for (auto it = direct_.begin(); direct_.size() >= kMaxDirectChannels && it != direct_.end();)
		it = it->second->asked == 0 ? direct_.erase(it) : std::next(it);
	std::unique_ptr<AresChannel> channel = AresChannel::open(looper_, "b", error);
	if (!channel || !channel->setServer(address, port, error))
		return nullptr;
	return direct_.emplace(key, std::move(channel)).first->second.get();
}

void ResolverService::askDns(Lookup* lookup)
{
	// The callback may run (and free lookup) before the call returns.
	AresChannel* channel = lookup->channel;
	channel->asked++;
	if (!lookup->byName)
		ares_gethostbyaddr(channel->get(), &lookup->address, sizeof lookup->address, AF_INET, &ResolverService::onHost,
			lookup);
	else if (lookup->direct)
		ares_query(channel->get(), lookup->name.c_str(), ns_c_in, ns_t_a, &ResolverService::onAddressRecords, lookup);
	else
		ares_search(channel->get(), lookup->name.c_str(), ns_c_in, ns_t_a, &ResolverService::onAddressRecords, lookup);
	channel->settle();
}

void ResolverService::askHostsFile(Lookup* lookup)
{
	lookup->dnsDone = true;
	if (lookup->byName)
		ares_gethostbyname(hostsFile_->get(), lookup->name.c_str(), AF_INET, &ResolverService::onHost, lookup);
	else
		ares_gethostbyaddr(hostsFile_->get(), &lookup->address, sizeof lookup->address, AF_INET,
			&ResolverService::onHost, lookup);
	hostsFile_->settle();
}

void ResolverService::onAddressRecords(void* arg, int status, int, unsigned char* answer, int length)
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
			zt::message reply;
			reply.insert_vector(kResolvedAddresses, addresses);
			lookup->service->answer(lookup, reply);
			return;
		}
		if (status == ARES_SUCCESS)
			status = ARES_ENODATA;
	}
	lookup->service->dnsFailed(lookup, status);
}

void ResolverService::onHost(void* arg, int status, int, hostent* host)
{
	Lookup* lookup = static_cast<Lookup*>(arg);
	if (!lookup->dnsDone)
		lookup->channel->asked--;
	if (status == ARES_SUCCESS && host) {
		zt::message reply;
		if (lookup->byName) {
			if (std::vector<zt::Be32> addresses = addressesOf(*host); !addresses.empty())
				reply.insert_vector(kResolvedAddresses, addresses);
		} else if (std::vector<std::string> names = namesOf(*host); !names.empty()) {
			reply.insert_vector(kResolvedNames, names);
		}
		if (!reply.empty()) {
			lookup->service->answer(lookup, reply);
			return;
		}
		status = ARES_ENODATA;
	}
	if (!lookup->dnsDone) {
		lookup->service->dnsFailed(lookup, status);
		return;
	}
	std::string why = lookup->dnsError.empty() ? std::string(ares_strerror(status)) : lookup->dnsError;
	lookup->service->answer(lookup, zt::failedMsg(why));
}

void ResolverService::dnsFailed(Lookup* lookup, int status)
{
	lookup->dnsError = ares_strerror(status);
	// A server named by the request is the only source asked; a channel
	// being destroyed means talmord is stopping.
	if (lookup->direct || status == ARES_EDESTRUCTION)
		answer(lookup, zt::failedMsg(lookup->dnsError));
	else
		askHostsFile(lookup);
}

void ResolverService::answer(Lookup* lookup, const zt::message& reply)
{
	std::unique_ptr<Lookup> done(lookup);
	if (done->request.get<bool>(zt::SYS_WANTS_REPLY))
		looper_.replyMessage(done->request, reply);
}

}  // namespace talmord
