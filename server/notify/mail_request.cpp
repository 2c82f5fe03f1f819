// The e-mail request of a notification.
#include "server/notify/mail_request.h"

#include <algorithm>
#include <vector>

#include "platform/courier/keys.h"
#include "server/notify/notification_kinds.h"

namespace {

// The e-mail service's request keys.
constexpr uint32_t kServerKey = 1;  // be32, when not 0
constexpr uint32_t kToKey = 2;
constexpr uint32_t kFromKey = 3;
constexpr uint32_t kSubjectKey = 4;
constexpr uint32_t kTextKey = 5;
constexpr uint32_t kPortKey = 7;  // when not 0
constexpr uint32_t kUserKey = 8;
constexpr uint32_t kPasswordKey = 9;
constexpr uint32_t kCcKey = 11;       // string array
constexpr uint32_t kServer6Key = 12;  // addr6, when not all zero
constexpr uint32_t kTlsModeKey = 13;
constexpr uint32_t kServerNameKey = 14;  // when not empty

}  // namespace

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
	if (n.mailServer)
		m.insert(kServerKey, zt::Be32{n.mailServer});
	if (n.mailServer6 != Ip6{})
		m.insert(kServer6Key, zt::Addr6{n.mailServer6});
	if (!n.mailServerDns.empty())
		m.insert(kServerNameKey, headerSafe(n.mailServerDns));
	if (n.mailPort)
		m.insert(kPortKey, n.mailPort);
	m.insert(kUserKey, n.mailUser);
	m.insert(kPasswordKey, n.mailPassword);
	m.insert(kTlsModeKey, n.mailTlsMode);
	m.insert(kToKey, headerSafe(n.mailTo));
	std::vector<std::string> cc;
	for (const std::string& address : n.mailCc)
		cc.push_back(headerSafe(address));
	m.insert_vector(kCcKey, std::move(cc));
	m.insert(kFromKey, headerSafe(n.mailFrom));
	m.insert(kSubjectKey, headerSafe(subject));
	m.insert(kTextKey, text);
	return m;
}
