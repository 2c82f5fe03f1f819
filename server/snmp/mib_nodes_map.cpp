// The Mib Nodes map of the server: loads and reloads.
#include "server/snmp/mib_nodes_map.h"

#include <sys/stat.h>

#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/type_numbers.h"
#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "server/files/server_files.h"
#include "server/snmp/mib_tree.h"

std::string SrvMibNodes::prefix() const { return name + ": "; }

// The modules setup installs (scripts/setup.sh): the SMI's and those of the
// interface tables. Each load looks for every one and logs one it misses.
const std::vector<const char*>& standardMibModules()
{
	static const std::vector<const char*> modules = {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-MIB", "SNMPv2-CONF",
		"IANAifType-MIB", "IF-MIB"};
	return modules;
}

SrvMibNodes::SrvMibNodes()
{
	reloadTimer_.setCallback([this] { reload(); });
	buildTimer_.setCallback([this] { buildSlice(); });
}

SrvMibNodes::~SrvMibNodes() { endParser(); }

// A parse under way is not waited for: one held in reading a file (a FIFO
// swapped in under a MIB file's name after it was checked) would hold the
// stop for good. What it makes goes nowhere; the next load's parse waits for
// the library until this one lets it go.
void SrvMibNodes::endParser()
{
	{
		std::lock_guard<std::mutex> lock(parse_->mutex);
		parse_->wanted = false;
	}
	if (parser_.joinable())
		parser_.detach();
}

void SrvMibNodes::init()
{
	MibNodes::init();
	loaded_ = true;
	if (SrvFiles* store = files())
		store->setMibFileHook([this](const File&, SrvFiles::MibFileChange) { scheduleReload(); });
}

void SrvMibNodes::loadFirst()
{
	reloadTimer_.stop();
	loadMibs();
}

void SrvMibNodes::stop()
{
	reloadTimer_.stop();
	buildTimer_.stop();
	builder_.reset();
	retiring_ = false;
	oldNodes_.clear();
	oldModules_.clear();
	loadAgain_ = false;
	endParser();
	if (SrvFiles* store = files())
		store->setMibFileHook(nullptr);
	MibNodes::stop();
}

void SrvMibNodes::scheduleReload()
{
	if (loaded_)
		reloadTimer_.start(std::chrono::milliseconds(kReloadDelayMs));
}

void SrvMibNodes::reload()
{
	reloadTimer_.stop();
	loadMibs();
}

bool SrvMibNodes::retireSlice()
{
	size_t removed = 0;
	auto removeFrom = [&](AMsgMap& map, std::vector<uint32_t>& ids) {
		for (; removed < kBuildSlice && !ids.empty(); removed++) {
			if (BaseObject* old = map.find(ids.back()))
				map.removeObj(old);
			ids.pop_back();
		}
	};
	removeFrom(*this, oldNodes_);
	if (AMsgMap* modules = services().findMap(typeNumberOf(TypeIndex::MibModule)))
		removeFrom(*modules, oldModules_);
	return oldNodes_.empty() && oldModules_.empty();
}

SrvFiles* SrvMibNodes::files() const
{
	return dynamic_cast<SrvFiles*>(services().findMap(typeNumberOf(TypeIndex::File)));
}

void SrvMibNodes::loadMibs()
{
	// Starting again would throw away a load that may never finish when the
	// files change faster than a large load takes: the next load follows.
	if (loading()) {
		loadAgain_ = true;
		return;
	}
	zt::logLine(zt::LogLevel::Info, {}, prefix() + "load mibs");
	auto* modules = dynamic_cast<MibModules*>(services().findMap(typeNumberOf(TypeIndex::MibModule)));
	SrvFiles* store = files();
	if (!modules || !store) {
		zt::logLine(zt::LogLevel::Warning, {}, prefix() + "load mibs: no file store or module map");
		return;
	}
	MibFileSet set;
	set.bounds = mibBounds();
	set.logPrefix = prefix();
	// The package's modules live outside the file store, so that what the
	// package ships does not change the file store's objects (and ids).
	std::string packaged = zt::platformPath(kPackageMibFolder);
	for (const char* name : standardMibModules()) {
		std::string fileName = std::string(name) + ".txt";
		std::string path;
		if (auto* file = dynamic_cast<File*>(store->findByName(fileName)))
			path = store->localPath(*file);
		else if (struct stat info{}; ::stat((packaged + "/" + fileName).c_str(), &info) == 0)
			path = packaged + "/" + fileName;
		if (path.empty()) {
			zt::logLine(zt::LogLevel::Info, {}, prefix() + "no standard module " + name);
			continue;
		}
		set.standardPaths.push_back(path);
	}
	for (BaseObject* o = store->next(nullptr); o; o = store->next(o)) {
		auto* file = static_cast<File*>(o);
		if (file->type == kMibKind)
			set.userPaths.push_back(store->localPath(*file));
	}
	set.stateDirectory = Common::current()->getDataDirectory() + "mib-state";
	::mkdir(set.stateDirectory.c_str(), 0700);
	// The library opens every entry of its MIB folder to index the modules
	// there: the package's folder, or one of our own that stays empty, never
	// the files folder, where a FIFO would hold the load in its open.
	set.mibDirectory = packaged;
	if (struct stat info{}; ::stat(packaged.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
		set.mibDirectory = set.stateDirectory + "/no-modules";
		::mkdir(set.mibDirectory.c_str(), 0700);
	}
	keepMibLibraryToOurFiles();
	zt::ThinRunner* runner = zt::getRunner();
	std::shared_ptr<ParseLink> parse = parse_;
	parser_ = std::thread([this, runner, parse, set] {
		auto tree = std::make_shared<ParsedMibTree>(parseMibFiles(set));
		std::lock_guard<std::mutex> lock(parse->mutex);
		if (!parse->wanted)
			return;
		runner->post([this, parse, tree] {
			if (parse->wanted)
				parsed(std::move(*tree));
		});
	});
}

void SrvMibNodes::parsed(ParsedMibTree tree)
{
	parser_.join();
	auto* modules = dynamic_cast<MibModules*>(services().findMap(typeNumberOf(TypeIndex::MibModule)));
	if (!modules)
		return;
	// What is there now is the old tree, which goes once the new one is built.
	oldNodes_.clear();
	for (BaseObject* o = next(nullptr); o; o = next(o))
		oldNodes_.push_back(o->id);
	oldModules_.clear();
	for (BaseObject* o = modules->next(nullptr); o; o = modules->next(o))
		oldModules_.push_back(o->id);
	builder_ = std::make_unique<MibTreeBuilder>(*this, *modules, std::move(tree));
	buildSlice();
}

void SrvMibNodes::buildSlice()
{
	if (builder_) {
		if (!builder_->step(kBuildSlice)) {
			buildTimer_.start(std::chrono::milliseconds(0));
			return;
		}
		topNodes_ = builder_->topNodes();
		builder_.reset();
		retiring_ = true;
	}
	if (!retiring_)
		return;
	if (!retireSlice()) {
		buildTimer_.start(std::chrono::milliseconds(0));
		return;
	}
	loadDone();
}

void SrvMibNodes::loadDone()
{
	retiring_ = false;
	zt::logLine(zt::LogLevel::Info, {}, prefix() + "load mibs done");
	if (loadAgain_) {
		loadAgain_ = false;
		loadMibs();
	}
}
