// The first request head on a new connection, read from the bytes the client
// has sent so far, before libmicrohttpd is given the connection. The library
// refuses a Content-Length it cannot read as a plain decimal number with a
// reply of its own, written before the host sees the request (and written
// twice by the version the host runs on); such heads are found here so that
// the host answers them itself, once. Every other head goes to the library
// and the host's later checks (request_framing.h) unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/webhost/request_framing.h"

struct HeadReading {
	bool whole = false;   // the empty line that ends the head has arrived
	size_t bytes = 0;     // when whole: bytes up to and with that empty line
	bool isHead = false;  // the method is HEAD: a refusal goes without a body
	// When whole: 400 for a Content-Length that does not read as a decimal
	// number (or whose field line cannot be read as the library would), 413
	// for one above 64 bits; nullopt when the library may have the head.
	std::optional<FramingFault> fault;
};

// Reads the start of what a client sent. Lines end with LF, a CR before it
// dropped, and empty lines before the request line are skipped, as the
// library reads them.
HeadReading readRequestHead(std::string_view bytes);
