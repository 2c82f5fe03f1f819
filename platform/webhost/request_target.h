// The request target of an HTTP request line, as a client sent it, read into
// the decoded path and the raw query a servlet sees, and the query's
// parameters decoded. Everything here reads text from the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct RequestTarget {
	std::string path;   // percent-decoded, starts with '/'
	std::string query;  // after the first '?', as sent
};

// Reads an origin-form target ("/a/b?x=1"). An escape that is not '%' and two
// hex digits stays as written. Refused (nullopt, the reason in *error): a
// target not starting with '/', a path that decodes to a NUL, CR or LF, and
// a "." or ".." segment, which could step out of a mount.
std::optional<RequestTarget> parseRequestTarget(std::string_view raw, std::string* error);

// The decoded value of the first parameter name in a query ("a=1&b=2"); a
// parameter without '=' has an empty value. nullopt when absent.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name);
