// The refusals a request's head earns before its body is read, as the
// fields arrive from the server's parsing.
#include "platform/webhost/request_framing.h"

#include <gtest/gtest.h>

namespace {

// Passes lists of header fields straight to unwantedBodyFault, with the limit held at 1000 bytes,
// and checks whether a fault comes back. A fault needs both a readable length above the limit and
// an Expect of 100-continue; with either one lacking, the function stays silent.
TEST(RequestFramingTest, ABodyTooLargeIsRefusedOnlyWhenTheClientWaitsToBeAskedForIt)
{
	struct Case {
		const char* name;
		HeaderFields fields;
		bool refused;
	};
	const uint64_t maxBody = 1000;
	// The limit itself is allowed: 1000 passes, 1001 does not. 18446744073709551615 is the largest
	// 64-bit number; one more no longer reads as a length, so this check raises no fault for it,
	// nor for 0x36 or an empty value.
	const Case cases[] = {
		{"above the limit, waiting", {{"Content-Length", "1001"}, {"Expect", "100-continue"}}, true},
		{"any case, blanks", {{"content-length", " 5000 "}, {"EXPECT", "\t100-Continue "}}, true},
		{"the largest length", {{"Content-Length", "18446744073709551615"}, {"Expect", "100-continue"}}, true},
		{"at the limit", {{"Content-Length", "1000"}, {"Expect", "100-continue"}}, false},
		{"not waiting", {{"Content-Length", "5000"}}, false},
		{"another expectation", {{"Content-Length", "5000"}, {"Expect", "200-ok"}}, false},
		{"no length (chunked)", {{"Transfer-Encoding", "chunked"}, {"Expect", "100-continue"}}, false},
		{"a length that does not read", {{"Content-Length", "0x36"}, {"Expect", "100-continue"}}, false},
		{"above 64 bits", {{"Content-Length", "18446744073709551616"}, {"Expect", "100-continue"}}, false},
		{"empty length", {{"Content-Length", ""}, {"Expect", "100-continue"}}, false},
	};
	for (const Case& c : cases) {
		auto fault = unwantedBodyFault(c.fields, maxBody);
		EXPECT_EQ(fault.has_value(), c.refused) << c.name;
		if (fault) {
			EXPECT_EQ(fault->status, 413) << c.name;
			EXPECT_EQ(fault->reason, "Request body too large") << c.name;
		}
	}
}

}  // namespace
