// Mail sending on a runner: libcurl's multi interface driven by the runner's
// sockets and one timer (curl_multi_socket_action), so that many mails are
// on their way at once and none ever blocks the loop. libcurl resolves no
// name itself: a job to a named server carries the addresses to use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/courier/runner.h"
#include "platform/kitbag/allow_list.h"

namespace talmord {

// One mail as SMTP sends it.
struct MailJob {
	std::string url;  // smtp://host:port or smtps://host:port
	// For a host name in url: "name:port:address[,address]", the addresses
	// libcurl connects to instead of resolving the name.
	std::string resolve;
	bool requireStartTls = false;
	std::string user, password;  // AUTH when user is not empty
	std::string envelopeFrom;    // may be empty (the null sender)
	std::vector<std::string> recipients;
	std::string text;  // headers and body, CRLF line ends
};

class MailTransfers {
public:
	// ok, or the reason with the server's last answer when it gave one.
	struct Outcome {
		bool ok = false;
		std::string error;
	};
	using Done = std::function<void(const Outcome&)>;

	// Connections go only to addresses that allowed allows. The runner and the list must outlive this object.
	MailTransfers(zt::ThinRunner& runner, const zt::AllowList& allowed);
	// Ends what is still on its way; each gets its done with an error.
	~MailTransfers();
	MailTransfers(const MailTransfers&) = delete;
	MailTransfers& operator=(const MailTransfers&) = delete;

	// Starts sending; done runs on the runner once, when the transfer ended.
	// The transfer's key for cancel(), nullptr when it failed at once.
	const void* send(MailJob job, Done done);
	// Ends the transfer without calling its done (its requester has gone);
	// nothing when it has ended already.
	void cancel(const void* key);
	size_t running() const { return transfers_.size(); }

	struct Transfer;

private:
	static int onSocket(void* easy, int fd, int what, void* self, void* socketData);
	static int onTimeout(void* multi, long timeoutMs, void* self);
	void act(int fd, int curlEvents);
	void collectFinished();

	zt::ThinRunner& runner_;
	const zt::AllowList& allowed_;
	void* multi_;  // CURLM*
	zt::Timer timer_;
	std::set<int> watched_;                                 // descriptors registered with the runner
	std::map<void*, std::unique_ptr<Transfer>> transfers_;  // by CURL*
};

}  // namespace talmord
