/*
 * Turns a peer's uid into the rights the broker grants it. identify looks up the login name, has
 * the users file read and parsed into a map keyed by name, and copies the matching entry into the
 * Identity. A missing file and an unreadable one stay distinct on the way, as nullopt and an empty
 * map, because identify treats them differently. No state is kept between calls, so the file is
 * read afresh for every identity.
 */
#include "platform/courierd/users.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/courier/keys.h"

namespace courierd {

namespace {

// '\r' counts as space, so a line ending in CRLF leaves no stray character on its last word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> words(std::string_view line)
{
	std::vector<std::string_view> out;
	size_t i = 0;
	while (i < line.size()) {
		while (i < line.size() && isSpace(line[i]))
			i++;
		size_t start = i;
		while (i < line.size() && !isSpace(line[i]))
			i++;
		if (i > start)
			out.push_back(line.substr(start, i - start));
	}
	return out;
}

// Decimal or 0x hex, the whole word, within 32 bits.
std::optional<uint32_t> parseBits(std::string_view word)
{
	int base = 10;
	// A bare "0x" is too short for this branch; read as decimal it stops at the 'x' and is
	// refused.
	if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
		word.remove_prefix(2);
		base = 16;
	}
	uint32_t value = 0;
	auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
	if (ec != std::errc() || end != word.data() + word.size() || word.empty())
		return std::nullopt;
	return value;
}

// "103,104": decimal numbers a process may serve, each within 1..65535.
std::optional<std::vector<uint32_t>> parseServes(std::string_view list)
{
	std::vector<uint32_t> numbers;
	for (;;) {
		size_t comma = list.find(',');
		// Without a comma, substr takes the rest. "103," leaves an empty item for the second pass,
		// which refuses the whole list.
		std::string_view item = list.substr(0, comma);
		uint32_t n = 0;
		auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), n);
		if (item.empty() || ec != std::errc() || end != item.data() + item.size() || n == zt::BUS_BROKER ||
			n >= zt::BUS_FIRST_CLIENT_NUMBER)
			return std::nullopt;
		numbers.push_back(n);
		if (comma == std::string_view::npos)
			break;
		list.remove_prefix(comma + 1);
	}
	// mayServe searches by bisection and needs this order: "104,103,104" becomes 103, 104.
	std::sort(numbers.begin(), numbers.end());
	numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
	return numbers;
}

std::optional<UserGrant> parseGrant(const std::vector<std::string_view>& w)
{
	// A served list must be one word: "ann 1 serves 103, 104" has five words and is refused.
	if (w.size() != 2 && !(w.size() == 4 && w[2] == "serves"))
		return std::nullopt;
	UserGrant grant;
	auto bits = parseBits(w[1]);
	if (!bits)
		return std::nullopt;
	grant.bits = *bits;
	if (w.size() == 4) {
		auto serves = parseServes(w[3]);
		if (!serves)
			return std::nullopt;
		grant.serves = std::move(*serves);
	}
	return grant;
}

}  // namespace

bool Identity::mayServe(uint32_t number) const
{
	return servesAny || std::binary_search(serves.begin(), serves.end(), number);
}

std::map<std::string, UserGrant> parseUsers(std::string_view text, const UsersLog& log)
{
	std::map<std::string, UserGrant> users;
	int lineNo = 0;
	while (!text.empty()) {
		size_t eol = text.find('\n');
		std::string_view line = text.substr(0, eol);
		text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
		lineNo++;
		// A '#' cuts the line wherever it stands, even inside a word.
		if (size_t hash = line.find('#'); hash != std::string_view::npos)
			line = line.substr(0, hash);
		auto w = words(line);
		if (w.empty())
			continue;
		auto grant = parseGrant(w);
		if (!grant) {
			if (log)
				log("users file line " + std::to_string(lineNo) +
					" is not \"name bits\" or \"name bits serves N,N,...\": skipped");
			continue;
		}
		// When a name is repeated, its last well-formed line replaces the earlier grant whole;
		// bits and numbers are not merged.
		users[std::string(w[0])] = std::move(*grant);
	}
	return users;
}

std::optional<std::map<std::string, UserGrant>> readUsersFile(const std::string& path, const UsersLog& log)
{
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0 && errno == ENOENT)
		return std::nullopt;
	std::string text;
	int error = fd < 0 ? errno : 0;
	while (fd >= 0) {
		char buf[4096];
		ssize_t n = ::read(fd, buf, sizeof buf);
		if (n > 0) {
			text.append(buf, size_t(n));
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			error = errno;
		break;
	}
	if (fd >= 0)
		::close(fd);
	// Text read before the error is dropped, so half a file grants nothing.
	if (error) {
		if (log)
			log("cannot read users file " + path + ": " + std::strerror(error) + "; nobody gets any bits");
		return std::map<std::string, UserGrant>{};
	}
	return parseUsers(text, log);
}

std::string userName(uid_t uid)
{
	long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
	std::vector<char> buf(hint > 0 ? size_t(hint) : 1024);
	for (;;) {
		struct passwd pw;
		struct passwd* found = nullptr;
		int rc = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
		// The buffer doubles until the entry fits or it has reached 1 MiB; after that the decimal
		// uid serves as the name.
		if (rc == ERANGE && buf.size() < (1u << 20)) {
			buf.resize(buf.size() * 2);
			continue;
		}
		if (rc == 0 && found && found->pw_name && *found->pw_name)
			return found->pw_name;
		return std::to_string(uid);
	}
}

Identity identify(uid_t uid, uid_t brokerUid, const std::string& usersFile, const UsersLog& log)
{
	Identity id;
	id.user = userName(uid);
	id.servesAny = uid == 0 || uid == brokerUid;
	auto users = readUsersFile(usersFile, log);
	if (!users) {
		id.bits = id.servesAny ? zt::PERM_ALL : 0;
		return id;
	}
	// Once a map came back, even an empty one, root too gets just the bits listed for its name,
	// though servesAny stays set.
	if (auto it = users->find(id.user); it != users->end()) {
		id.bits = it->second.bits;
		id.serves = std::move(it->second.serves);
	}
	return id;
}

}  // namespace courierd
