// What a datagram from a DNS server says of a question asked of it: whether
// it answers that very question, and its outcome in c-ares' status codes.
// Datagrams come from the network: every length is checked, none trusted.
// Reading the records of an answer is c-ares' work, not this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace talmord {

// The big-endian 16-bit number at bytes, as DNS messages carry them.
inline uint16_t readBe16(const unsigned char* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

// A DNS message's fixed header.
constexpr size_t kDnsHeaderBytes = 12;

// The query id of datagram when it is an answer (a whole header with the
// answer bit set), else nothing.
std::optional<uint16_t> dnsAnswerId(const unsigned char* datagram, size_t length);

// Whether answer repeats the question of query (a query built by c-ares:
// header, then the one question), names compared without regard to case
// as servers may change it.
bool answersQuestion(const std::string& query, const unsigned char* answer, size_t length);

// The outcome of an answer of at least a header, as c-ares tells it for a
// question of its own.
int dnsAnswerStatus(const unsigned char* answer, size_t length);

}  // namespace talmord
