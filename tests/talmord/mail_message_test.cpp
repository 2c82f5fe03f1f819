// Mail requests read from their keys and the message text they make.
#include <gtest/gtest.h>

#include "platform/talmord/mail_message.h"
#include "tests/support/addresses.h"

namespace {

using namespace talmord;
using wardex::test::ip4;
using wardex::test::ip6;

// Passes hand-built messages to readMailRequest and checks what follows from them: the URL of
// mailUrl, the addresses of recipientsOf, the text of mailText, or the error when reading fails.
// request() holds a server and a recipient, enough to be accepted, and each test inserts or
// removes keys on its own copy. Nothing is sent.
zt::message request()
{
	zt::message m;
	m.insert(kMailServer, ip4("127.0.0.1"));
	m.insert(kMailTo, "ops@example.test");
	return m;
}

TEST(MailMessage, ServerPortAndModeMakeTheUrl)
{
	// Without a port the mode decides: 25 for plain and STARTTLS, 465 and smtps for TLS from the
	// start. A given port replaces the default, and an IPv6 address needs brackets to keep its
	// colons apart from the port's.
	const struct {
		const char* what;
		std::function<void(zt::message&)> change;
		std::string url;
	} cases[] = {
		{"plain", [](zt::message&) {}, "smtp://127.0.0.1:25"},
		{"STARTTLS", [](zt::message& m) { m.insert(kMailTlsMode, kTlsStartTls); }, "smtp://127.0.0.1:25"},
		{"TLS", [](zt::message& m) { m.insert(kMailTlsMode, kTlsWrapped); }, "smtps://127.0.0.1:465"},
		{"port", [](zt::message& m) { m.insert(kMailPort, 2525u); }, "smtp://127.0.0.1:2525"},
		{"IPv6",
			[](zt::message& m) {
				// The IPv4 key goes, so the result does not hang on which server key wins.
				m.remove(kMailServer);
				m.insert(kMailServer6, ip6("::1"));
			},
			"smtp://[::1]:25"},
		{"name",
			[](zt::message& m) {
				m.remove(kMailServer);
				m.insert(kMailServerName, "mail.example.test");
			},
			"smtp://mail.example.test:25"},
		{"name that is an address",
			[](zt::message& m) {
				m.remove(kMailServer);
				m.insert(kMailServerName, "127.0.0.9");
			},
			"smtp://127.0.0.9:25"},
	};
	for (const auto& c : cases) {
		// A fresh request for each case, so that changes do not add up.
		zt::message m = request();
		c.change(m);
		std::string error;
		auto mail = readMailRequest(m, &error);
		ASSERT_TRUE(mail) << c.what << ": " << error;
		EXPECT_EQ(mailUrl(*mail), c.url) << c.what;
	}
}

TEST(MailMessage, RequestsThatCannotBeSentSayWhy)
{
	// The recipient " , ;" is not empty but holds only separators, which counts as none; 70000 is
	// above the highest port, 65535.
	const struct {
		const char* what;
		std::function<void(zt::message&)> change;
		std::string error;
	} cases[] = {
		{"no server", [](zt::message& m) { m.remove(kMailServer); }, "no mail server (key 1, 12 or 14)"},
		{"URL in the name",
			[](zt::message& m) {
				m.remove(kMailServer);
				// Put into a URL as it is, this name would bring its own port, path and query.
				m.insert(kMailServerName, "evil.test:25/x?");
			},
			"mail server name is not a host name"},
		{"no recipient", [](zt::message& m) { m.insert(kMailTo, " , ;"); }, "no recipient (key 2 or 11)"},
		{"TLS mode", [](zt::message& m) { m.insert(kMailTlsMode, 3u); }, "unknown TLS mode 3"},
		{"port", [](zt::message& m) { m.insert(kMailPort, 70000u); }, "port 70000 out of range"},
	};
	for (const auto& c : cases) {
		zt::message m = request();
		c.change(m);
		std::string error;
		EXPECT_FALSE(readMailRequest(m, &error)) << c.what;
		EXPECT_EQ(error, c.error) << c.what;
	}
}

TEST(MailMessage, RecipientsAreTheBareAddressesOfToAndCc)
{
	// A line break inside an address cannot start an SMTP command of its own.
	zt::message m = request();
	// Commas and semicolons both separate, and display names, quoted or not, are dropped.
	m.insert(kMailTo, "Ops <ops@example.test>, second@example.test; \"Third\" <third@example.test>");
	// Line breaks are removed, not split at, so the rest stays glued to the address; the empty
	// entry adds no recipient.
	m.insert_vector(kMailCc, std::vector<std::string>{"cc@example.test\r\nRCPT TO: x@evil.test", ""});
	auto mail = readMailRequest(m, nullptr);
	ASSERT_TRUE(mail);
	EXPECT_EQ(recipientsOf(*mail),
		(std::vector<std::string>{"ops@example.test", "second@example.test", "third@example.test",
			"cc@example.testRCPT TO: x@evil.test"}));
}

TEST(MailMessage, HeaderValuesFromOutsideCannotStartHeaders)
{
	zt::message m = request();
	m.insert(kMailSubject, "down\r\nBcc: victim@example.test\rX-A: 1\nX-B: 2");
	// The empty line would end the headers and turn the rest into body text.
	m.insert(kMailFrom, "me@example.test\r\n\r\nbody injected");
	// A lone CR, a lone LF and a CR LF each become one CR LF, and the last line gets one too.
	m.insert(kMailBody, "one\rtwo\nthree\r\nfour");
	auto mail = readMailRequest(m, nullptr);
	ASSERT_TRUE(mail);
	std::string text = mailText(*mail, 0);
	// The cut drops the line break after the last header, so the searches below, which want a
	// break on both sides, rely on Subject and From being neither first nor last.
	std::string headers = text.substr(0, text.find("\r\n\r\n"));
	EXPECT_NE(headers.find("\r\nSubject: downBcc: victim@example.testX-A: 1X-B: 2\r\n"), std::string::npos) << text;
	EXPECT_NE(headers.find("\r\nFrom: me@example.testbody injected\r\n"), std::string::npos) << text;
	EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

}  // namespace
