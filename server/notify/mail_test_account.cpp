// The bounds and the account of the e-mail tests in flight.
#include "server/notify/mail_test_account.h"

#include <variant>

#include "server/notify/notification_kinds.h"

namespace {

size_t gTextBytes = kDefaultMailTestTextBytes;
uint32_t gTestsInFlight = kDefaultMailTestsInFlight;

}  // namespace

size_t processMailTestTextBytes() { return gTextBytes; }
void setProcessMailTestTextBytes(size_t bytes) { gTextBytes = bytes; }
uint32_t processMailTestsInFlight() { return gTestsInFlight; }
void setProcessMailTestsInFlight(uint32_t tests) { gTestsInFlight = tests; }

std::string mailTestTooLarge(const zt::message& mail)
{
	const zt::message::Field* field = mail.find(talmord::kMailBody);
	const auto* text = field ? std::get_if<std::string>(&field->value) : nullptr;
	const size_t textBytes = text ? text->size() : 0;
	if (textBytes > gTextBytes)
		return "e-mail test text of " + std::to_string(textBytes) + " bytes is above the " +
			std::to_string(gTextBytes) + "-byte limit";
	const size_t head = mail.flatSize() - textBytes;
	if (head > kMailTestHeadBytes)
		return "e-mail test of " + std::to_string(head) + " bytes beside its text is above the " +
			std::to_string(kMailTestHeadBytes) + "-byte limit";
	return {};
}

zt::ClientAccount& mailTestAccount()
{
	// Lives as long as the process: a test's charge goes with its answer,
	// which may come after the Notifications map has stopped.
	static zt::ClientAccount account("e-mail tests in flight",
		zt::AccountBounds::halves(gTestsInFlight, uint64_t(gTestsInFlight) * (gTextBytes + kMailTestHeadBytes)));
	return account;
}
