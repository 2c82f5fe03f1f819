// The head of a request as HTTP/1.1 asks it to be: a body length that the
// client and the host cannot read differently, and, in HTTP/1.1, the one
// Host field that names the site. A request that breaks either is refused
// with 400 before its body is read; one whose body comes in a transfer
// coding the host does not decode (anything but chunked) with 501, at once
// rather than once its time is up.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

struct FramingFault {
	int status;  // 400, or 501 for a transfer coding the host does not read
	std::string reason;
};

// Why the request cannot be served, or nullopt when it can. version is the
// request line's protocol ("HTTP/1.1"); fields are the header fields in
// the order they came, names in any case.
std::optional<FramingFault> framingFault(std::string_view version, const HeaderFields& fields);
