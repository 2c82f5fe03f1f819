// EndlessAgent: an SNMP agent of the test's own whose interface table never
// ends, as a broken or hostile device on a monitored network answers. It
// listens on a loopback address, takes version 1 and 2c requests (get,
// get-next, get-bulk) of any community and answers each get-next with the
// next object of its view: sysDescr, sysObjectID and sysName, then
// ifTable's 22 columns, each with rows 1, 2, 3... without end. Nothing
// follows the table (the end of the view). ifDescr of row n is "endless n",
// or as many bytes as descrBytes asks. It counts the highest row it served.
// A test may give the table an end (rows), have the agent stop answering
// any request whose answer would reach a row (silentFrom), as a device that
// goes away partway through a walk, or answer each request late (delayMs).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ports.h"

namespace snmptest {

class EndlessAgent {
public:
	using Oid = std::vector<uint32_t>;

	// Listens on address (host order, in 127.0.0.0/8) at a reserved port, or
	// at atPort (another agent's, on another address); false when it cannot.
	bool start(uint32_t address = INADDR_LOOPBACK, size_t descrBytes = 0, uint16_t atPort = 0)
	{
		descrBytes_ = descrBytes;
		port = atPort ? atPort : wardex::test::reservedPort();
		socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
		if (port == 0 || socket_ < 0)
			return false;
		int size = 4 << 20;
		::setsockopt(socket_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
		sockaddr_in at{};
		at.sin_family = AF_INET;
		at.sin_port = htons(port);
		at.sin_addr.s_addr = htonl(address);
		if (::bind(socket_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
			return false;
		thread_ = std::thread([this] { serve(); });
		return true;
	}
	~EndlessAgent()
	{
		stop_ = true;
		if (thread_.joinable())
			thread_.join();
		if (socket_ >= 0)
			::close(socket_);
	}

	// The highest row of the table any answer named: the rows walked.
	uint32_t highestRow() const { return highestRow_; }
	// Requests answered so far.
	uint64_t requests() const { return requests_; }
	// Requests left unanswered because of silentFrom.
	uint64_t unanswered() const { return unanswered_; }

	std::atomic<uint32_t> rows{0};        // rows of the table; 0: without end
	std::atomic<uint32_t> silentFrom{0};  // no answer that reaches this row; 0: always answers
	std::atomic<uint32_t> delayMs{0};     // each answer waits this long

	uint16_t port = 0;

private:
	static constexpr uint8_t kSequence = 0x30, kInteger = 0x02, kOctets = 0x04, kNull = 0x05, kObjectId = 0x06,
							 kGauge = 0x42, kCounter = 0x41, kTicks = 0x43, kEndOfView = 0x82;
	static constexpr uint8_t kGet = 0xa0, kGetNext = 0xa1, kResponse = 0xa2, kGetBulk = 0xa5;
	static constexpr uint32_t kColumns = 22;
	static constexpr size_t kLargestDatagram = 65507;

	static Oid ifEntry() { return {1, 3, 6, 1, 2, 1, 2, 2, 1}; }
	static std::vector<Oid> scalars()
	{
		return {{1, 3, 6, 1, 2, 1, 1, 1, 0}, {1, 3, 6, 1, 2, 1, 1, 2, 0}, {1, 3, 6, 1, 2, 1, 1, 5, 0}};
	}

	// --- BER ---
	static std::string length(size_t n)
	{
		if (n < 0x80)
			return std::string(1, char(n));
		std::string bytes;
		for (; n; n >>= 8)
			bytes.insert(bytes.begin(), char(n & 0xff));
		return std::string(1, char(0x80 | bytes.size())) + bytes;
	}
	static std::string tlv(uint8_t tag, const std::string& content)
	{
		return char(tag) + length(content.size()) + content;
	}
	static std::string integer(uint8_t tag, int64_t value)
	{
		std::string bytes;
		do {
			bytes.insert(bytes.begin(), char(value & 0xff));
			value >>= 8;
		} while (!((value == 0 && !(bytes[0] & 0x80)) || (value == -1 && (bytes[0] & 0x80))));
		return tlv(tag, bytes);
	}
	static std::string unsignedValue(uint8_t tag, uint32_t value) { return integer(tag, int64_t(value)); }
	static std::string objectId(const Oid& oid)
	{
		std::string bytes;
		if (oid.size() >= 2)
			bytes += char(oid[0] * 40 + oid[1]);
		for (size_t i = 2; i < oid.size(); ++i) {
			std::string part(1, char(oid[i] & 0x7f));
			for (uint32_t v = oid[i] >> 7; v; v >>= 7)
				part.insert(part.begin(), char(0x80 | (v & 0x7f)));
			bytes += part;
		}
		return tlv(kObjectId, bytes);
	}

	// One TLV read off data at at: its tag and content; none when cut short.
	struct Tlv {
		uint8_t tag;
		std::string content;
	};
	static std::optional<Tlv> read(const std::string& data, size_t& at)
	{
		if (at + 2 > data.size())
			return std::nullopt;
		uint8_t tag = uint8_t(data[at++]);
		size_t n = uint8_t(data[at++]);
		if (n & 0x80) {
			size_t count = n & 0x7f;
			if (count > 4 || at + count > data.size())
				return std::nullopt;
			n = 0;
			while (count--)
				n = (n << 8) | uint8_t(data[at++]);
		}
		if (at + n > data.size())
			return std::nullopt;
		Tlv out{tag, data.substr(at, n)};
		at += n;
		return out;
	}
	static int64_t number(const std::string& content)
	{
		int64_t v = content.empty() || !(content[0] & 0x80) ? 0 : -1;
		for (char c : content)
			v = (v << 8) | uint8_t(c);
		return v;
	}
	static Oid components(const std::string& content)
	{
		Oid oid;
		if (content.empty())
			return oid;
		oid = {uint32_t(uint8_t(content[0]) / 40), uint32_t(uint8_t(content[0]) % 40)};
		uint32_t v = 0;
		for (size_t i = 1; i < content.size(); ++i) {
			v = (v << 7) | (uint8_t(content[i]) & 0x7f);
			if (!(content[i] & 0x80)) {
				oid.push_back(v);
				v = 0;
			}
		}
		return oid;
	}

	// --- the view ---
	static Oid below(Oid prefix, const Oid& rest)
	{
		prefix.insert(prefix.end(), rest.begin(), rest.end());
		return prefix;
	}
	static bool startsWith(const Oid& oid, const Oid& prefix)
	{
		return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
	}
	// The object after oid in the view; none past the table.
	std::optional<Oid> next(const Oid& oid) const
	{
		for (const Oid& scalar : scalars())
			if (oid < scalar)
				return scalar;
		Oid entry = ifEntry();
		if (!startsWith(oid, entry))
			return oid < entry ? std::optional<Oid>(below(entry, {1, 1})) : std::nullopt;
		uint32_t column = oid.size() > entry.size() ? oid[entry.size()] : 0;
		if (column == 0)
			return below(entry, {1, 1});
		if (column > kColumns)
			return std::nullopt;
		if (oid.size() == entry.size() + 1)
			return below(entry, {column, 1});
		uint32_t row = oid[entry.size() + 1] + 1;
		if (rows != 0 && row > rows)
			return column < kColumns ? std::optional<Oid>(below(entry, {column + 1, 1})) : std::nullopt;
		return below(entry, {column, row});
	}
	// The value of an object of the view, encoded; none when it has none.
	std::optional<std::string> value(const Oid& oid)
	{
		const std::vector<Oid> known = scalars();
		if (oid == known[0])
			return tlv(kOctets, "an agent whose table never ends");
		if (oid == known[1])
			return objectId({1, 3, 6, 1, 4, 1, 8072, 3, 2, 10});
		if (oid == known[2])
			return tlv(kOctets, "endless");
		Oid entry = ifEntry();
		if (!startsWith(oid, entry) || oid.size() != entry.size() + 2 || oid[entry.size()] < 1 ||
			oid[entry.size()] > kColumns || oid.back() == 0)
			return std::nullopt;
		uint32_t row = oid.back();
		highestRow_ = std::max<uint32_t>(highestRow_, row);
		answerRow_ = std::max(answerRow_, row);
		switch (oid[entry.size()]) {
		case 1:
			return unsignedValue(kInteger, row);
		case 2:
			return tlv(kOctets, descrBytes_ ? std::string(descrBytes_, 'd') : "endless " + std::to_string(row));
		case 3:
			return unsignedValue(kInteger, 6);
		case 4:
			return unsignedValue(kInteger, 1500);
		case 5:
			return unsignedValue(kGauge, 1000000000);
		case 6:
			return tlv(kOctets, std::string("\x02\x00\x00", 3) + char(row >> 16) + char(row >> 8) + char(row));
		case 7:
		case 8:
			return unsignedValue(kInteger, 1);
		case 9:
			return unsignedValue(kTicks, 100);
		case 21:
			return unsignedValue(kGauge, 0);
		case 22:
			return objectId({0, 0});
		default:
			return unsignedValue(kCounter, row);
		}
	}
	// --- serving ---
	void serve()
	{
		std::string buffer(kLargestDatagram + 1, '\0');
		while (!stop_) {
			pollfd p{socket_, POLLIN, 0};
			if (::poll(&p, 1, 50) <= 0)
				continue;
			sockaddr_in from{};
			socklen_t fromLength = sizeof from;
			ssize_t got = ::recvfrom(socket_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
				&fromLength);
			if (got <= 0)
				continue;
			answerRow_ = 0;
			std::optional<std::string> answer = respond(buffer.substr(0, size_t(got)));
			if (!answer)
				continue;
			if (silentFrom != 0 && answerRow_ >= silentFrom) {
				unanswered_++;
				continue;
			}
			requests_++;
			if (delayMs != 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
			::sendto(socket_, answer->data(), answer->size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
		}
	}

	std::optional<std::string> respond(const std::string& datagram)
	{
		size_t at = 0;
		std::optional<Tlv> message = read(datagram, at);
		if (!message || message->tag != kSequence)
			return std::nullopt;
		at = 0;
		std::optional<Tlv> version = read(message->content, at), community = read(message->content, at),
						   pdu = read(message->content, at);
		if (!version || !community || !pdu || (pdu->tag != kGet && pdu->tag != kGetNext && pdu->tag != kGetBulk))
			return std::nullopt;
		bool v1 = number(version->content) == 0;
		size_t p = 0;
		std::optional<Tlv> requestId = read(pdu->content, p), first = read(pdu->content, p),
						   second = read(pdu->content, p), list = read(pdu->content, p);
		if (!requestId || !first || !second || !list)
			return std::nullopt;
		std::vector<Oid> asked;
		for (size_t v = 0; v < list->content.size();) {
			std::optional<Tlv> varbind = read(list->content, v);
			size_t inner = 0;
			std::optional<Tlv> name = varbind ? read(varbind->content, inner) : std::nullopt;
			if (!name)
				return std::nullopt;
			asked.push_back(components(name->content));
		}
		int64_t error = 0, errorIndex = 0;
		std::string varbinds;
		auto add = [&](const Oid& oid, const std::string& encoded) {
			varbinds += tlv(kSequence, objectId(oid) + encoded);
		};
		// Version 1 answers an object it lacks with noSuchName (2) for the whole request.
		for (size_t i = 0; i < asked.size() && errorIndex == 0; ++i) {
			if (pdu->tag == kGet) {
				std::optional<std::string> found = value(asked[i]);
				if (found)
					add(asked[i], *found);
				else if (v1)
					errorIndex = int64_t(i + 1);
				else
					add(asked[i], tlv(0x80, ""));  // noSuchObject
				continue;
			}
			// A get-bulk repeats each get-next max-repetitions times.
			int64_t repeats = pdu->tag == kGetBulk ? std::max<int64_t>(1, number(second->content)) : 1;
			Oid from = asked[i];
			for (int64_t r = 0; r < repeats; ++r) {
				std::optional<Oid> after = next(from);
				if (!after) {
					if (v1)
						errorIndex = int64_t(i + 1);
					else
						add(from, tlv(kEndOfView, ""));
					break;
				}
				add(*after, *value(*after));
				from = *after;
			}
		}
		if (errorIndex) {
			error = 2;
			varbinds = list->content;
		}
		std::string body = integer(kInteger, number(requestId->content)) + integer(kInteger, error) +
			integer(kInteger, errorIndex) + tlv(kSequence, varbinds);
		std::string answer = tlv(kSequence,
			tlv(kInteger, version->content) + tlv(kOctets, community->content) + tlv(kResponse, body));
		if (answer.size() > kLargestDatagram) {  // tooBig, without the varbinds
			body = integer(kInteger, number(requestId->content)) + integer(kInteger, 1) + integer(kInteger, 0) +
				tlv(kSequence, "");
			answer = tlv(kSequence,
				tlv(kInteger, version->content) + tlv(kOctets, community->content) + tlv(kResponse, body));
		}
		return answer;
	}

	size_t descrBytes_ = 0;
	int socket_ = -1;
	std::thread thread_;
	std::atomic<bool> stop_{false};
	std::atomic<uint32_t> highestRow_{0};
	std::atomic<uint64_t> requests_{0};
	std::atomic<uint64_t> unanswered_{0};
	uint32_t answerRow_ = 0;  // the highest row of the answer being made (the serving thread's)
};

}  // namespace snmptest
