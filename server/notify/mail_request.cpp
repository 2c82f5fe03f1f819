// The e-mail request of a notification.
#include "server/notify/mail_request.h"

#include <algorithm>
#include <vector>

#include "platform/courier/keys.h"
#include "server/notify/notification_kinds.h"

namespace {

// The e-mail service's request keys.
constexpr uint32_t kServerKey = talmord::kMailServer;  // be32, when not 0
constexpr uint32_t kToKey = talmord::kMailTo;
constexpr uint32_t kFromKey = talmord::kMailFrom;
constexpr uint32_t kSubjectKey = talmord::kMailSubject;
constexpr uint32_t kTextKey = talmord::kMailBody;
constexpr uint32_t kPortKey = talmord::kMailPort;  // when not 0
constexpr uint32_t kUserKey = talmord::kMailUser;
constexpr uint32_t kPasswordKey = talmord::kMailPassword;
constexpr uint32_t kCcKey = talmord::kMailCc;            // string array
constexpr uint32_t kServer6Key = talmord::kMailServer6;  // addr6, when not all zero
constexpr uint32_t kTlsModeKey = talmord::kMailTlsMode;
constexpr uint32_t kServerNameKey = talmord::kMailServerName;  // when not empty

}  // namespace

// Each carriage return or line feed becomes one space, so the length stays the same and the value
// stays on one header line: "a", CR, LF, "b" turns into "a", two spaces, "b".
std::string headerSafe(std::string value)
{
	std::replace_if(
		value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
	return value;
}

zt::message mailRequest(const Notification& n, const std::string& subject, const std::string& text)
{
	zt::message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kMailService});
	m.insert(zt::SYS_COMMAND, kMailSendCommand);
	// The IPv4 address, IPv6 address and server name are tested independently, so a request can
	// carry several of them or none.
	if (n.mailServer)
		m.insert(kServerKey, zt::Be32{n.mailServer});
	if (n.mailServer6 != Ip6{})
		m.insert(kServer6Key, zt::Addr6{n.mailServer6});
	if (!n.mailServerDns.empty())
		m.insert(kServerNameKey, headerSafe(n.mailServerDns));
	if (n.mailPort)
		m.insert(kPortKey, n.mailPort);
	// User and password go in exactly as configured; replacing characters would alter the login.
	m.insert(kUserKey, n.mailUser);
	m.insert(kPasswordKey, n.mailPassword);
	m.insert(kTlsModeKey, n.mailTlsMode);
	m.insert(kToKey, headerSafe(n.mailTo));
	std::vector<std::string> cc;
	for (const std::string& address : n.mailCc)
		cc.push_back(headerSafe(address));
	// Inserted even when there are no copies, as an empty array.
	m.insert_vector(kCcKey, std::move(cc));
	m.insert(kFromKey, headerSafe(n.mailFrom));
	m.insert(kSubjectKey, headerSafe(subject));
	// The body keeps its line breaks, which belong to the text, so it does not pass through
	// headerSafe.
	m.insert(kTextKey, text);
	return m;
}
