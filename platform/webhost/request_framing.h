// The head of a request as HTTP/1.1 asks it to be: a body length that the
// client and the host cannot read differently, and, in HTTP/1.1, the one
// Host field that names the site. A request that breaks either is refused
// with 400 before its body is read; one whose body comes in a transfer
// coding the host does not decode (anything but chunked) with 501, at once
// rather than once its time is up. A client that waits to be asked for its
// body (Expect: 100-continue) hears 413 at once when the length it declares
// is above what the host keeps, instead of being asked for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct FramingFault {
	int status;  // 400; 501 for a transfer coding the host does not read; 413 for a body too large
	std::string reason;
};

// Why the request cannot be served, or nullopt when it can. version is the
// request line's protocol ("HTTP/1.1"); fields are the header fields in
// the order they came, names in any case.
std::optional<FramingFault> framingFault(std::string_view version, const HeaderFields& fields);

// 413 when the client waits for "100 Continue" before sending its body and
// the Content-Length it declares is above maxBody bytes; nullopt otherwise
// (a length that does not read as a number is framingFault's or the
// server's to refuse).
std::optional<FramingFault> unwantedBodyFault(const HeaderFields& fields, uint64_t maxBody);

// The text of a refusal's body (without its line end): "Bad request: " and the
// reason for a 400, "Not implemented: " and the reason for a 501, the reason
// alone for others.
std::string refusalText(const FramingFault& fault);
