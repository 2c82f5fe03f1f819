// Datagrams as any host may send them to talmord's DNS socket, checked
// against a question of ours and, when they pass, read as the look-ups read
// them (an A answer, then a PTR one).
#include <ares.h>
#include <arpa/nameser.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/talmord/dns_answer.h"

namespace {

std::string askedQuery(uint16_t id)
{
	unsigned char* bytes = nullptr;
	int length = 0;
	if (ares_create_query("host.example.test", ns_c_in, ns_t_a, id, 1, &bytes, &length, 0) != ARES_SUCCESS)
		abort();
	std::string query(reinterpret_cast<const char*>(bytes), size_t(length));
	ares_free_string(bytes);
	return query;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::optional<uint16_t> id = talmord::dnsAnswerId(data, size);
	if (!id)
		return 0;
	// The answer's own id, so that the question's check is reached.
	if (!talmord::answersQuestion(askedQuery(*id), data, size))
		return 0;
	int status = talmord::dnsAnswerStatus(data, size);
	if (status != ARES_SUCCESS)
		return 0;
	hostent* host = nullptr;
	if (ares_parse_a_reply(data, int(size), &host, nullptr, nullptr) == ARES_SUCCESS)
		ares_free_hostent(host);
	in_addr address{};
	host = nullptr;
	if (ares_parse_ptr_reply(data, int(size), &address, sizeof address, AF_INET, &host) == ARES_SUCCESS)
		ares_free_hostent(host);
	return 0;
}
