// An e-mail request of the mail service [40] (command 123) read from its
// keys, and the message text it sends: RFC 5322 headers over a plain-text
// body. Only values and text here; sending is mail_transfers.h's.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/message.h"
#include "platform/kitbag/address.h"

namespace talmord {

// Request keys.
constexpr uint32_t kMailServer = 1;       // be32: server address (when not 0)
constexpr uint32_t kMailTo = 2;           // string: one or more addresses, ',' or ';' between
constexpr uint32_t kMailFrom = 3;         // string
constexpr uint32_t kMailSubject = 4;      // string
constexpr uint32_t kMailBody = 5;         // string
constexpr uint32_t kMailPort = 7;         // u32: 0 for the mode's default
constexpr uint32_t kMailUser = 8;         // string: AUTH when not empty
constexpr uint32_t kMailPassword = 9;     // string; never logged
constexpr uint32_t kMailCc = 11;          // string array
constexpr uint32_t kMailServer6 = 12;     // addr6: server address (when not all zero)
constexpr uint32_t kMailTlsMode = 13;     // u32: kTlsNone, kTlsStartTls or kTlsWrapped
constexpr uint32_t kMailServerName = 14;  // string: server host name

constexpr uint32_t kTlsNone = 0;
constexpr uint32_t kTlsStartTls = 1;  // plain connection, then STARTTLS (required)
constexpr uint32_t kTlsWrapped = 2;   // TLS from the first byte (SMTPS)

struct MailRequest {
	// The server: an address when the request gives one, else a host name.
	std::optional<zt::IPv6> serverAddress;  // IPv4 held as IPv4-mapped
	std::string serverName;
	uint16_t port = 0;  // the port to connect to (the mode's default filled in)
	uint32_t tlsMode = kTlsNone;
	std::string user, password;
	std::string from, to, subject, body;
	std::vector<std::string> cc;
};

// The request read from its keys; nullopt with *error when it cannot be sent
// (no server, a server name that is no host name, no recipient, a port or
// TLS mode out of range).
std::optional<MailRequest> readMailRequest(const zt::message& request, std::string* error);

// The server as text, for URLs and messages ("127.0.0.1", "::1", a name).
std::string serverText(const MailRequest& mail);
// The URL libcurl connects to: smtp:// or smtps://, host, port.
std::string mailUrl(const MailRequest& mail);

// A header value with every CR and LF taken out, so that a value taken from
// outside cannot end its header and start another.
std::string headerValue(std::string_view text);
// The bare addresses ("a@b" of "Name <a@b>") of a list such as To.
std::vector<std::string> envelopeAddresses(std::string_view list);
// Every recipient of the mail: those of To, then those of Cc.
std::vector<std::string> recipientsOf(const MailRequest& mail);

// The whole message: headers (Date from date, From, To, Cc, Subject, MIME
// headers), an empty line, the body with its line ends made CRLF.
std::string mailText(const MailRequest& mail, std::time_t date);

}  // namespace talmord
