// The default device types and the Device Types map's remove rule.
#include "server/rules/device_type_rules.h"

#include <string>
#include <vector>

#include "server/rules/default_objects.h"
#include "server/rules/probe_rules.h"
#include "server/rules/tool_rules.h"

namespace {

using Names = std::vector<std::string>;

// Works on a copy of a, so the shorter list stays usable by itself. Order is kept, a's names
// first, and a name found in both would stay twice.
Names join(const Names& a, const Names& b)
{
	Names out = a;
	out.insert(out.end(), b.begin(), b.end());
	return out;
}

// The probe lists the types draw on.
const Names kBase = {"ping", "telnet", "ssh", "cpu", "memory", "virtual memory", "disk", "netbios"};
// Within one source file, globals are built from top to bottom. kBase must therefore stand above
// this list, this list above kAll, and all of them above kDefaultTypes, which copies them.
const Names kBaseNet = join(kBase, {"ftp", "http", "dns", "time", "router", "switch", "brenvik"});
const Names kBasePrint = join(kBase, {"ftp", "http", "dns", "printer"});
const Names kAll = join(kBaseNet,
	{"imap4", "nntp", "pop3", "smtp", "tcp echo", "printer", "talmor management", "gopher", "windows"});

struct DefaultType {
	const char* name;
	Names required;
	Names allowed;
	Names ignored;
	const char* image;  // a file of the data directory's default set
	const char* url;    // none: the Device Type default
};

// The position of a list in a row decides its meaning: required, then allowed, then ignored.
// Bridge, for example, requires both router and switch, while Router requires router alone.
const DefaultType kDefaultTypes[] = {
	{"Brenvik Device", {"brenvik"}, kBaseNet, {"router", "switch", "brenvik"}, "tb.svg",
		"http://[Device.FirstAddress]/cfg?user=[Device.UserName]&password=[Device.Password]"
		"&process=login&page=start&backpage="},
	{"Bridge", {"router", "switch"}, kBaseNet, {"router", "switch"}, "bridge.svg", nullptr},
	{"Router", {"router"}, kBaseNet, {"router"}, "router.svg", nullptr},
	{"Switch", {"switch"}, kBaseNet, {"switch"}, "switch.svg", nullptr},
	{"Talmor", {"talmor management"}, kAll, {}, "tb.svg", nullptr},
	{"Windows Computer", {"windows"}, kAll, {"windows"}, "pc3.svg", nullptr},
	{"HP Jet Direct", {"hp jetdirect"}, kBasePrint, {"hp jetdirect", "telnet"}, "printer.svg", nullptr},
	{"FTP Server", {"ftp"}, kBase, {}, "file_server.svg", nullptr},
	{"Mail Server", {"smtp"}, kBase, {}, "smtp.svg", nullptr},
	{"Web Server", {"http"}, kBase, {}, "globe2.svg", nullptr},
	{"DNS Server", {"dns"}, kBase, {}, "globe2.svg", nullptr},
	{"POP3 Server", {"pop3"}, kBase, {}, "pop.svg", nullptr},
	{"IMAP4 Server", {"imap4"}, kBase, {}, "mail.svg", nullptr},
	{"News Server", {"nntp"}, kBase, {}, "news.svg", nullptr},
	{"Time Server", {"time"}, kBase, {}, "clock.svg", nullptr},
	{"Printer", {"printer"}, kBasePrint, {"hp jetdirect", "telnet"}, "printer.svg", nullptr},
	{"Some Device", {}, kAll, {}, "pc.svg", nullptr},
};

// The result has one id per name, in the same order; a name without a probe keeps its place and
// does not shorten the list.
std::vector<uint32_t> probeIds(const MapServices& maps, const Names& names)
{
	std::vector<uint32_t> ids;
	for (const std::string& name : names)
		ids.push_back(probeIdByName(maps, name));
	return ids;
}

// A missing Files map and a missing file end alike, so a default type is still made when its
// picture cannot be found.
uint32_t fileIdByName(const MapServices& maps, const char* name)
{
	AMsgMap* files = maps.findMap(typeInterface(TypeIndex::File)->number());
	const BaseObject* file = files ? files->findByName(name) : nullptr;
	return file ? file->id : BADID;
}

}  // namespace

// When the map is empty: the default types in their order, naming the
// default probes (an unknown name gives BADID) and their pictures in the
// file store (BADID when it has none).
void SrvDeviceTypes::init()
{
	// One type left in the map is enough to skip the defaults, so a default type that was removed
	// does not come back while another remains.
	if (size())
		return;
	// Ids are looked up at this moment and stored in the type. A file that enters the store later
	// does not fill in an imageID already set to BADID.
	addDefaults<DeviceType>(*this, kDefaultTypes, [&maps = services()](const DefaultType& d, DeviceType& type) {
		type.requiredServices = probeIds(maps, d.required);
		type.allowedServices = probeIds(maps, d.allowed);
		type.ignoredServices = probeIds(maps, d.ignored);
		type.imageID = fileIdByName(maps, d.image);
		type.imageScale = kDefaultTypeImageScale;
		// The table marks "no address of its own" with a null pointer, which must not be assigned
		// as text; the new object's url is then left as it was.
		if (d.url)
			type.url = d.url;
	});
}

zt::message SrvDeviceTypes::onRemove(DeviceType* type, DeviceType*)
{
	// The tools are found by the type's id, so this runs while the type still carries it.
	removeToolsForDevice(services(), type->id);
	return accept();
}
