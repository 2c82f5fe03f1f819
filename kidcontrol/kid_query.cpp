/*
 * Builds the message that asks the kid-control service about one client address, and turns an
 * error code from its reply into an HTTP status and text. The two functions share no state; the
 * caller sends the query and looks up the code.
 */
#include "kidcontrol/kid_query.h"

#include <algorithm>
#include <iterator>

#include "platform/courier/keys.h"

namespace kidcontrol {

namespace {

struct ErrorRow {
	uint32_t code;
	int status;
	const char* text;
};

constexpr ErrorRow kErrors[] = {
	{talmord::kKidErrDisabled, 503, "Kid-control is not enabled"},
	{talmord::kKidErrDeviceNotFound, 500, "Kid-control: internal error: device not found"},
	{talmord::kKidErrNoUser, 404, "Kid-control: no user assigned to this device"},
	{KID_ERR_UNKNOWN_ADDRESS, 403, "Kid-control knows nothing about your IP address"},
};

// Used for a code without a row in kErrors; its own code 0 is never compared.
constexpr ErrorRow kUnknownError = {0, 500, "Kid-control: unknown error"};

}  // namespace

zt::message kidQuery(const IPAddr6& client)
{
	zt::message query;
	query.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kService, kHandler});
	query.insert(zt::SYS_COMMAND, KID_CMD_QUERY);
	query.insert(KID_ADDRESS, client.addr6());
	return query;
}

HttpError httpErrorFor(uint32_t code)
{
	auto row = std::find_if(std::begin(kErrors), std::end(kErrors), [&](const ErrorRow& r) { return r.code == code; });
	const ErrorRow& found = row == std::end(kErrors) ? kUnknownError : *row;
	return {found.status, found.text};
}

}  // namespace kidcontrol
