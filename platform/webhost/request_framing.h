// The head of a request as HTTP/1.1 asks it to be: a body length that the
// client and the host cannot read differently, and, in HTTP/1.1, the one
// Host field that names the site. A request that breaks either is refused
// with 400 before its body is read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// Why the request cannot be served, or nullopt when it can. version is the
// request line's protocol ("HTTP/1.1"); fields are the header fields in
// the order they came, names in any case.
std::optional<std::string> framingFault(std::string_view version, const HeaderFields& fields);
