// "10.0.0.1" as the message holds an IPv4 address (network order); a text
// that is no address gives 0.0.0.0.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include "platform/courier/message.h"

namespace wardex::test {

inline zt::Be32 ip4OrZero(const char* text)
{
	in_addr a{};
	inet_pton(AF_INET, text, &a);
	return zt::Be32{a.s_addr};
}

}  // namespace wardex::test
