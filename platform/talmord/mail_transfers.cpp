#include "platform/talmord/mail_transfers.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"

namespace talmord {

namespace {

constexpr long kConnectTimeoutMs = 10000;
// A transfer that is still not done after this ends with an error, so that
// every request gets its answer.
constexpr long kTransferTimeoutMs = 120000;

void initCurlOnce()
{
	static std::once_flag done;
	std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The last line of what the server said, as "550 no such user" (without its line end).
std::string lastLineOf(const char* data, size_t size)
{
	std::string_view text = zt::withoutLineEnd(std::string_view(data, size));
	size_t start = text.rfind('\n');
	return std::string(start == std::string_view::npos ? text : text.substr(start + 1));
}

}  // namespace

struct MailTransfers::Transfer {
	MailTransfers* owner = nullptr;
	CURL* easy = nullptr;
	curl_slist* recipients = nullptr;
	curl_slist* resolve = nullptr;
	MailJob job;
	size_t sent = 0;           // bytes of job.text handed to libcurl
	std::string refused;       // why a resolved address was not connected to
	std::string serverSaid;    // the server's last refusal (4xx or 5xx)
	std::vector<int> sockets;  // opened for the transfer (libcurl closes them)
	char errorText[CURL_ERROR_SIZE] = "";
	Done done;

	~Transfer()
	{
		if (easy)
			curl_easy_cleanup(easy);
		curl_slist_free_all(recipients);
		curl_slist_free_all(resolve);
	}

	static size_t read(char* buffer, size_t size, size_t count, void* self)
	{
		auto* t = static_cast<Transfer*>(self);
		size_t n = std::min(size * count, t->job.text.size() - t->sent);
		std::memcpy(buffer, t->job.text.data() + t->sent, n);
		t->sent += n;
		return n;
	}

	static int debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
	{
		// Only what the server says is looked at: what we send carries the
		// password. Its refusals are kept; the goodbye after one is not news.
		if (type != CURLINFO_HEADER_IN)
			return 0;
		std::string line = lastLineOf(data, size);
		if (!line.empty() && (line[0] == '4' || line[0] == '5'))
			static_cast<Transfer*>(self)->serverSaid = line;
		return 0;
	}

	static curl_socket_t openSocket(void* self, curlsocktype, curl_sockaddr* address)
	{
		auto* t = static_cast<Transfer*>(self);
		std::optional<std::string> target;
		if (address->family == AF_INET) {
			auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
			zt::IPv4 v4 = zt::IPv4::fromBe32(in->sin_addr.s_addr);
			if (!t->owner->allowed_.allows(v4))
				target = v4.toString();
		} else if (address->family == AF_INET6) {
			auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
			zt::IPv6::Bytes bytes;
			std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
			zt::IPv6 v6(bytes);
			if (!t->owner->allowed_.allows(v6))
				target = v6.toString();
		} else {
			target = "address family " + std::to_string(address->family);
		}
		if (target) {
			t->refused = t->owner->allowed_.refusal(*target);
			return CURL_SOCKET_BAD;
		}
		int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
		if (fd >= 0)
			t->sockets.push_back(fd);
		return fd;
	}

	// libcurl closes what it opened through here, so that sockets holds only
	// descriptors still the transfer's (a number closed may be reused at once
	// by another service's thread).
	static int closeSocket(void* self, curl_socket_t fd)
	{
		auto& sockets = static_cast<Transfer*>(self)->sockets;
		sockets.erase(std::remove(sockets.begin(), sockets.end(), fd), sockets.end());
		return ::close(fd);
	}

	Outcome outcome(CURLcode result) const
	{
		if (result == CURLE_OK)
			return {true, {}};
		std::string error = !refused.empty() ? refused : (errorText[0] ? errorText : curl_easy_strerror(result));
		if (refused.empty() && !serverSaid.empty())
			error += " (server: " + serverSaid + ")";
		return {false, error};
	}
};

MailTransfers::MailTransfers(zt::ThinRunner& runner, const zt::AllowList& allowed)
	: runner_(runner), allowed_(allowed), timer_({}, &runner)
{
	initCurlOnce();
	multi_ = curl_multi_init();
	curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &MailTransfers::onSocket);
	curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
	curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &MailTransfers::onTimeout);
	curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
	timer_.setCallback([this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

MailTransfers::~MailTransfers()
{
	auto transfers = std::move(transfers_);
	for (auto& [easy, transfer] : transfers) {
		curl_multi_remove_handle(multi_, easy);
		if (transfer->done)
			transfer->done({false, "mail service stopped before the mail was sent"});
	}
	transfers.clear();
	curl_multi_cleanup(multi_);
	for (int fd : watched_)
		runner_.removeSocket(fd);
}

const void* MailTransfers::send(MailJob job, Done done)
{
	auto t = std::make_unique<Transfer>();
	t->owner = this;
	t->job = std::move(job);
	t->done = std::move(done);
	t->easy = curl_easy_init();
	for (const std::string& to : t->job.recipients)
		t->recipients = curl_slist_append(t->recipients, to.c_str());
	CURL* e = t->easy;
	if (!e) {
		t->done({false, "cannot start a mail transfer"});
		return nullptr;
	}
	curl_easy_setopt(e, CURLOPT_URL, t->job.url.c_str());
	if (!t->job.resolve.empty()) {
		t->resolve = curl_slist_append(nullptr, t->job.resolve.c_str());
		curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve);
	}
	curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
	curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
	curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
	curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
	curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Transfer::openSocket);
	curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
	curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Transfer::closeSocket);
	curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, t.get());
	// The debug hook is how the server's own words reach an error reply.
	curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
	curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Transfer::debug);
	curl_easy_setopt(e, CURLOPT_DEBUGDATA, t.get());
	if (t->job.requireStartTls)
		curl_easy_setopt(e, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
	if (!t->job.user.empty()) {
		curl_easy_setopt(e, CURLOPT_USERNAME, t->job.user.c_str());
		curl_easy_setopt(e, CURLOPT_PASSWORD, t->job.password.c_str());
	}
	curl_easy_setopt(e, CURLOPT_MAIL_FROM, t->job.envelopeFrom.c_str());
	curl_easy_setopt(e, CURLOPT_MAIL_RCPT, t->recipients);
	curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
	curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::read);
	curl_easy_setopt(e, CURLOPT_READDATA, t.get());
	curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, curl_off_t(t->job.text.size()));
	transfers_[e] = std::move(t);
	CURLMcode added = curl_multi_add_handle(multi_, e);
	if (added != CURLM_OK) {
		auto failed = std::move(transfers_[e]);
		transfers_.erase(e);
		failed->done({false, curl_multi_strerror(added)});
		return nullptr;
	}
	return e;
}

void MailTransfers::cancel(const void* key)
{
	auto it = transfers_.find(const_cast<void*>(key));
	if (it == transfers_.end())
		return;
	std::unique_ptr<Transfer> t = std::move(it->second);
	transfers_.erase(it);
	// Removed while it runs, libcurl would end the mail's data and wait for
	// the server's word on it, blocking the loop for as long as a silent
	// server likes: with its sockets shut, that wait ends at once.
	for (int fd : t->sockets)
		::shutdown(fd, SHUT_RDWR);
	curl_multi_remove_handle(multi_, t->easy);
}

int MailTransfers::onSocket(void*, int fd, int what, void* self, void*)
{
	auto* me = static_cast<MailTransfers*>(self);
	if (what == CURL_POLL_REMOVE) {
		if (me->watched_.erase(fd))
			me->runner_.removeSocket(fd);
		return 0;
	}
	uint32_t interest = 0;
	if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
		interest |= zt::ThinRunner::Read;
	if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
		interest |= zt::ThinRunner::Write;
	if (me->watched_.insert(fd).second) {
		me->runner_.addSocket(fd, interest, [me](int socket, uint32_t events) {
			int curlEvents = 0;
			if (events & zt::ThinRunner::Read)
				curlEvents |= CURL_CSELECT_IN;
			if (events & zt::ThinRunner::Write)
				curlEvents |= CURL_CSELECT_OUT;
			if (events & zt::ThinRunner::Error)
				curlEvents |= CURL_CSELECT_ERR;
			me->act(socket, curlEvents);
		});
	} else {
		me->runner_.changeSocket(fd, interest);
	}
	return 0;
}

int MailTransfers::onTimeout(void*, long timeoutMs, void* self)
{
	auto* me = static_cast<MailTransfers*>(self);
	// libcurl must not be called back from here: the runner's timer does it.
	if (timeoutMs < 0)
		me->timer_.stop();
	else
		me->timer_.start(std::chrono::milliseconds(timeoutMs));
	return 0;
}

void MailTransfers::act(int fd, int curlEvents)
{
	int stillRunning = 0;
	curl_multi_socket_action(multi_, fd, curlEvents, &stillRunning);
	collectFinished();
}

void MailTransfers::collectFinished()
{
	int queued = 0;
	while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
		if (m->msg != CURLMSG_DONE)
			continue;
		CURL* easy = m->easy_handle;
		CURLcode result = m->data.result;
		auto it = transfers_.find(easy);
		if (it == transfers_.end())
			continue;
		std::unique_ptr<Transfer> t = std::move(it->second);
		transfers_.erase(it);
		curl_multi_remove_handle(multi_, easy);
		Outcome outcome = t->outcome(result);
		Done done = std::move(t->done);
		t.reset();
		if (done)
			done(outcome);
	}
}

}  // namespace talmord
