// Who is on the other end of a broker connection: the user name of the peer's
// uid, the permission bits the users file ("/etc/courier/users" under the
// platform root) gives that user, and the numbers it may serve. Reading only:
// the broker never writes the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace courierd {

// What one line of the users file grants.
struct UserGrant {
	uint32_t bits = 0;             // permission bits
	std::vector<uint32_t> serves;  // numbers the user may serve, ascending, no repeats

	bool operator==(const UserGrant&) const = default;
};

struct Identity {
	std::string user;   // login name, or the decimal uid when the system does not know it
	uint32_t bits = 0;  // permission bits
	// Root and the broker's own user run the system's services: they may
	// serve any number. Everyone else only what its grant lists.
	bool servesAny = false;
	std::vector<uint32_t> serves;  // ascending

	bool mayServe(uint32_t number) const;
};

// Told about each line of the users file that is skipped, with why.
using UsersLog = std::function<void(const std::string& line)>;

// The lines of a users file: "name bits" or "name bits serves N,N,...";
// bits in decimal or 0x hex, served numbers in decimal within 1..65535.
// Blank lines and '#' comments are allowed; malformed lines are skipped and
// reported.
std::map<std::string, UserGrant> parseUsers(std::string_view text, const UsersLog& log);

// The users file's entries, or nullopt when there is no such file. A file that
// exists but cannot be read counts as an empty one, so that a broken file never
// hands out the all-bits default.
std::optional<std::map<std::string, UserGrant>> readUsersFile(const std::string& path, const UsersLog& log);

// The login name of uid, or its decimal form.
std::string userName(uid_t uid);

// The identity of a peer with the given uid. Root and brokerUid (the broker's
// own user) may serve any number; without a users file they also get every
// bit and everyone else nothing at all.
Identity identify(uid_t uid, uid_t brokerUid, const std::string& usersFile, const UsersLog& log);

}  // namespace courierd
