// The resource record from uname, /proc/cpuinfo, the DMI board name and
// statvfs, and the logged reboot commands.
#include "platform/talmord/system_service.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <fstream>
#include <limits>

#include "platform/courier/lstream.h"

namespace talmord {

namespace {

// The first "key : value" line of a text file whose key is key; "" when none.
std::string fieldOf(const std::string& path, const std::string& key)
{
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line)) {
		size_t colon = line.find(':');
		// Lines without a colon, such as the blank ones between processors in /proc/cpuinfo, hold
		// no key.
		if (colon == std::string::npos)
			continue;
		std::string name = line.substr(0, colon);
		// The kernel pads keys before the colon: "model name\t: X" must lose its tab or the exact
		// comparison below would never match.
		while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
			name.pop_back();
		if (name == key) {
			// The search starts after the first colon, so a value with colons of its own stays
			// whole; a value of blanks alone gives "".
			size_t start = line.find_first_not_of(" \t", colon + 1);
			return start == std::string::npos ? "" : line.substr(start);
		}
	}
	return {};
}

std::string firstLineOrEmpty(const std::string& path)
{
	std::ifstream in(path);
	std::string line;
	// When the file cannot be opened, getline fails and line stays empty, which hostResources
	// takes as its cue to use the machine name.
	std::getline(in, line);
	return line;
}

uint32_t freeKiB(const std::string& path)
{
	struct statvfs st;
	// A failed call reports 0, which a reader of the record cannot tell from a full disk.
	if (::statvfs(path.c_str(), &st) != 0)
		return 0;
	// f_bavail counts blocks of f_frsize bytes. The cast comes before the multiplication so that a
	// 32-bit long cannot overflow: 2621440 blocks of 4096 bytes give 10485760 KiB.
	unsigned long long kib = (unsigned long long)st.f_bavail * st.f_frsize / 1024;
	// The field has 32 bits, so 4 TiB or more free shows as 4294967295 KiB instead of wrapping to
	// a small number.
	return kib > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(kib);
}

}  // namespace

zt::message hostResources(const std::string& storePath)
{
	struct utsname host {};
	::uname(&host);
	std::string processor = fieldOf("/proc/cpuinfo", "model name");
	if (processor.empty())
		processor = fieldOf("/proc/cpuinfo", "cpu model");  // MIPS kernels
	if (processor.empty())
		processor = host.machine;
	std::string board = firstLineOrEmpty("/sys/class/dmi/id/product_name");
	if (board.empty())
		board = host.machine;

	zt::message record;
	record.insert(kResVersion, std::string(kSystemVersion) + " (" + host.release + ")");
	record.insert(kResArch, std::string(host.machine));
	record.insert(kResProcessor, processor);
	record.insert(kResBoard, board);
	record.insert(kResFreeSpace, freeKiB(storePath));
	return record;
}

zt::message ResourceHandler::cmdGet(const zt::message&) { return hostResources(storePath_); }

std::optional<zt::message> systemCommand(const zt::message& request, uint32_t command)
{
	if (command != kCmdReboot && command != kCmdRebootDowngrade)
		return std::nullopt;
	zt::logInfo({},
		std::string(command == kCmdReboot ? "reboot" : "reboot after downgrade") + " asked by " +
			request.get<std::string>(zt::SYS_USER) + "; not rebooting the host");
	return zt::message{};
}

}  // namespace talmord
