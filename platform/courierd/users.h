// Who is on the other end of a broker connection: the user name of the peer's
// uid and the permission bits the users file ("/etc/courier/users" under the
// platform root) gives that user. Reading only: the broker never writes the file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace courierd {

struct Identity {
	std::string user;   // login name, or the decimal uid when the system does not know it
	uint32_t bits = 0;  // permission bits
};

// Told about each line of the users file that is skipped, with why.
using UsersLog = std::function<void(const std::string& line)>;

// The "name bits" lines of a users file; bits in decimal or 0x hex. Blank lines
// and '#' comments are allowed; malformed lines are skipped and reported.
std::map<std::string, uint32_t> parseUsers(std::string_view text, const UsersLog& log);

// The users file's entries, or nullopt when there is no such file. A file that
// exists but cannot be read counts as an empty one, so that a broken file never
// hands out the all-bits default.
std::optional<std::map<std::string, uint32_t>> readUsersFile(const std::string& path, const UsersLog& log);

// The login name of uid, or its decimal form.
std::string userName(uid_t uid);

// The identity of a peer with the given uid. Without a users file, root and
// brokerUid (the broker's own user) get every bit and everyone else none.
Identity identify(uid_t uid, uid_t brokerUid, const std::string& usersFile, const UsersLog& log);

}  // namespace courierd
