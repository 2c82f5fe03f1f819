/*
 * Reads a mail request into plain values, then derives from them what sending needs: the server's
 * URL, the envelope's recipients and the message text. readMailRequest settles server, mode, port
 * and recipients in that order and stops at the first one that does not hold. The other functions
 * work on the finished MailRequest and keep no state.
 */
#include "platform/talmord/mail_message.h"

#include <cctype>

#include "platform/courier/keys.h"
#include "platform/kitbag/blanks.h"
#include "platform/talmord/joined_text.h"

namespace talmord {

namespace {

constexpr uint16_t kSmtpPort = 25;
constexpr uint16_t kSmtpsPort = 465;

// Checks characters and length only, not each label: letters, digits, '-' and '.' pass, an
// underscore does not.
bool isHostName(std::string_view name)
{
	if (name.empty() || name.size() > 253 || name.front() == '-' || name.front() == '.')
		return false;
	for (char c : name)
		if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
			return false;
	return true;
}

// Line ends of any kind (CRLF, LF, CR) as CRLF, as SMTP carries text.
std::string crlfLines(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + text.size() / 32);
	for (size_t i = 0; i < text.size(); i++) {
		char c = text[i];
		if (c == '\r') {
			// A CR with its LF is one line end, so the LF is skipped; "a\r\nb\rc" becomes three
			// lines, not four.
			if (i + 1 < text.size() && text[i + 1] == '\n')
				i++;
			out += "\r\n";
		} else if (c == '\n') {
			out += "\r\n";
		} else {
			out += c;
		}
	}
	// The text leaves here ending in CRLF, so an empty body becomes a single empty line.
	if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0)
		out += "\r\n";
	return out;
}

}  // namespace

std::optional<MailRequest> readMailRequest(const zt::message& request, std::string* error)
{
	auto fail = [&](const std::string& why) -> std::optional<MailRequest> {
		if (error)
			*error = why;
		return std::nullopt;
	};
	MailRequest mail;
	// An all-zero address counts as not given, so the choice falls through from IPv4 to IPv6 to
	// the name.
	uint32_t v4 = request.get<zt::Be32>(kMailServer).value;
	zt::Addr6 v6 = request.get<zt::Addr6>(kMailServer6);
	if (v4 != 0)
		mail.serverAddress = zt::IPv6::mapped(zt::IPv4::fromBe32(v4));
	else if (v6 != zt::Addr6{})
		mail.serverAddress = zt::IPv6(v6);
	else if (request.has(kMailServerName)) {
		// The name stays set even when it reads as an address; serverText then goes by the
		// address.
		mail.serverName = request.get<std::string>(kMailServerName);
		// A name that reads as an address is one.
		if (auto a4 = zt::IPv4::parse(mail.serverName))
			mail.serverAddress = zt::IPv6::mapped(*a4);
		else if (auto a6 = zt::IPv6::parse(mail.serverName))
			mail.serverAddress = *a6;
		else if (!isHostName(mail.serverName))
			return fail("mail server name is not a host name");
	}
	if (!mail.serverAddress && mail.serverName.empty())
		return fail("no mail server (key 1, 12 or 14)");

	mail.tlsMode = request.get<uint32_t>(kMailTlsMode, kTlsNone);
	if (mail.tlsMode > kTlsWrapped)
		return fail("unknown TLS mode " + std::to_string(mail.tlsMode));
	uint32_t port = request.get<uint32_t>(kMailPort);
	if (port > 65535)
		return fail("port " + std::to_string(port) + " out of range");
	// Port 0 or no port means the mode's default: 465 for wrapped TLS, 25 for the other modes.
	mail.port = port ? uint16_t(port) : (mail.tlsMode == kTlsWrapped ? kSmtpsPort : kSmtpPort);

	mail.user = request.get<std::string>(kMailUser);
	mail.password = request.get<std::string>(kMailPassword);
	mail.from = headerValue(request.get<std::string>(kMailFrom));
	mail.to = headerValue(request.get<std::string>(kMailTo));
	mail.subject = headerValue(request.get<std::string>(kMailSubject));
	mail.body = request.get<std::string>(kMailBody);
	// A Cc entry of blanks alone is dropped, as it would leave an empty place between commas in
	// the header.
	for (const std::string& cc : request.get<std::vector<std::string>>(kMailCc))
		if (std::string clean = headerValue(cc); !zt::trimmedBlanks(clean).empty())
			mail.cc.push_back(clean);
	// Tested on the extracted addresses, not on the raw fields: a To of just "," holds no
	// recipient.
	if (recipientsOf(mail).empty())
		return fail("no recipient (key 2 or 11)");
	return mail;
}

std::string serverText(const MailRequest& mail)
{
	if (!mail.serverAddress)
		return mail.serverName;
	if (auto v4 = mail.serverAddress->toV4())
		return v4->toString();
	return mail.serverAddress->toString();
}

std::string mailUrl(const MailRequest& mail)
{
	std::string host = serverText(mail);
	if (mail.serverAddress && !mail.serverAddress->toV4())
		host = "[" + host + "]";
	return std::string(mail.tlsMode == kTlsWrapped ? "smtps://" : "smtp://") + host + ":" + std::to_string(mail.port);
}

std::string headerValue(std::string_view text)
{
	std::string out;
	out.reserve(text.size());
	for (char c : text)
		if (c != '\r' && c != '\n')
			out += c;
	return out;
}

// Splits at commas and semicolons and takes what stands between angle brackets, or else the whole
// part: "Ann <a@b>; c@d" gives a@b and c@d. Empty parts are left out.
std::vector<std::string> envelopeAddresses(std::string_view list)
{
	std::vector<std::string> addresses;
	while (!list.empty()) {
		size_t end = list.find_first_of(",;");
		std::string_view part = list.substr(0, end);
		// Without a further separator the rest is used up, which ends the loop; otherwise the
		// separator goes too.
		list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
		size_t open = part.find('<');
		// The search for '>' starts at the '<', so a stray '>' before it cannot make the length
		// below wrap around.
		size_t close = part.find('>', open == std::string_view::npos ? 0 : open);
		if (open != std::string_view::npos && close != std::string_view::npos)
			part = part.substr(open + 1, close - open - 1);
		part = zt::trimmedBlanks(part);
		if (!part.empty())
			addresses.push_back(headerValue(part));
	}
	return addresses;
}

// Duplicates stay: an address in both To and Cc is listed twice.
std::vector<std::string> recipientsOf(const MailRequest& mail)
{
	std::vector<std::string> all = envelopeAddresses(mail.to);
	for (const std::string& cc : mail.cc)
		for (std::string& address : envelopeAddresses(cc))
			all.push_back(std::move(address));
	return all;
}

std::string mailText(const MailRequest& mail, std::time_t date)
{
	// Stays empty when the date has no local time, and the Date header is then written without a
	// value.
	char when[64] = "";
	std::tm local{};
	if (::localtime_r(&date, &local))
		std::strftime(when, sizeof when, "%a, %d %b %Y %H:%M:%S %z", &local);
	std::string text;
	// Each value is stripped of line ends here again, so this holds also for a MailRequest that
	// was not filled by readMailRequest.
	auto header = [&](const char* name, const std::string& value) {
		text += name;
		text += ": ";
		text += headerValue(value);
		text += "\r\n";
	};
	header("Date", when);
	if (!mail.from.empty())
		header("From", mail.from);
	if (!mail.to.empty())
		header("To", mail.to);
	if (!mail.cc.empty())
		header("Cc", joined(mail.cc, ", "));
	header("Subject", mail.subject);
	header("MIME-Version", "1.0");
	header("Content-Type", "text/plain; charset=UTF-8");
	header("Content-Transfer-Encoding", "8bit");
	// The empty line ends the headers, so a new header has to be added above it.
	text += "\r\n";
	text += crlfLines(mail.body);
	return text;
}

}  // namespace talmord
