// What the server holds for the e-mail tests in flight: each test's mail is
// bounded as the e-mail service bounds a mail (its text, and the rest), and
// the tests waiting for the service are charged, with their mail's bytes, to
// one account per requester, per user and in all until the answer or the
// time-out comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/courier/message.h"
#include "platform/kitbag/client_account.h"

// A test's text at most by default (the e-mail service's own bound on a
// mail's body), what its mail may hold beside the text, and the tests in
// flight at most in all by default (a user, or a requester, half of them).
constexpr size_t kDefaultMailTestTextBytes = 256 * 1024;
constexpr size_t kMailTestHeadBytes = 16 * 1024;
constexpr uint32_t kDefaultMailTestsInFlight = 16;

// The process's bounds (the program's --max-mail-kib and --mail-tests); set
// before the first test runs.
size_t processMailTestTextBytes();
void setProcessMailTestTextBytes(size_t bytes);
uint32_t processMailTestsInFlight();
void setProcessMailTestsInFlight(uint32_t tests);

// Why a test's mail request is too large to send; "" when it is not.
std::string mailTestTooLarge(const zt::message& mail);

// The account of the tests in flight, made with the process's bounds at its
// first use: every test's bytes are at most its text's and head's bounds, so
// the bytes in all are at most that many tests of both.
zt::ClientAccount& mailTestAccount();
