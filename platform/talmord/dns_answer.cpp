// Checks of a DNS server's datagram against the question it claims to answer.
#include "platform/talmord/dns_answer.h"

#include <ares.h>
#include <arpa/nameser.h>

#include <cctype>

namespace talmord {

std::optional<uint16_t> dnsAnswerId(const unsigned char* datagram, size_t length)
{
	// The length test comes first, because byte 2, whose top bit marks an answer, may not be
	// there.
	if (length < kDnsHeaderBytes || !(datagram[2] & 0x80))
		return std::nullopt;
	return readBe16(datagram);
}

bool answersQuestion(const std::string& query, const unsigned char* answer, size_t length)
{
	const auto* asked = reinterpret_cast<const unsigned char*>(query.data());
	// An answer at least as long as the query keeps the loop below inside both buffers; records
	// after the question are allowed. The id is not compared here.
	if (query.size() < kDnsHeaderBytes || length < query.size() || readBe16(answer + 4) != readBe16(asked + 4))
		return false;
	// Only letters may differ in case: 'W' matches 'w', while a label's length byte, at most 63
	// and so below 'A', must be equal.
	for (size_t i = kDnsHeaderBytes; i < query.size(); i++)
		if (asked[i] != answer[i] && !(std::isalpha(asked[i]) && std::tolower(asked[i]) == std::tolower(answer[i])))
			return false;
	return true;
}

int dnsAnswerStatus(const unsigned char* answer, size_t length)
{
	if (length < kDnsHeaderBytes)
		return ARES_EBADRESP;
	switch (answer[3] & 0x0f) {
	case ns_r_noerror:
		// No error but an answer count of zero means that the name exists without records of the
		// type asked for.
		return readBe16(answer + 6) == 0 ? ARES_ENODATA : ARES_SUCCESS;
	case ns_r_formerr:
		return ARES_EFORMERR;
	case ns_r_servfail:
		return ARES_ESERVFAIL;
	case ns_r_nxdomain:
		return ARES_ENOTFOUND;
	case ns_r_notimpl:
		return ARES_ENOTIMP;
	case ns_r_refused:
		return ARES_EREFUSED;
	default:
		return ARES_EBADRESP;
	}
}

}  // namespace talmord
