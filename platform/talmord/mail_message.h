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
#include "platform/wire/talmord_wire.h"

namespace talmord {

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
