// SrvMibNodes: the server's Mib Nodes map. At start it loads the standard
// MIB modules and the user's MIB files of the file store into Mib Node and
// Mib Module objects; a MIB file that appears, changes or goes makes it
// load everything again 3 s later (one reload for a burst of changes).
// The SNMP library parses on a thread of its own, and the objects are made
// a slice per turn of the loop, so requests are answered while a large
// file loads. The old tree stays until the new one is built, and a reload
// asked for while a load is under way follows it: names and values are
// read against a whole tree all the time, however often the files change.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/maps/rule_maps.h"
#include "platform/courier/runner.h"
#include "server/snmp/mib_tree.h"

class SrvFiles;

// The package's folder of standard MIB modules.
constexpr const char* kPackageMibFolder = "/pckg/wardex/mibs";

// The standard modules, in load order; each is the file "<name>.txt" of the
// file store, else of the package's MIB folder, skipped when in neither.
const std::vector<const char*>& standardMibModules();

class SrvMibNodes : public MibNodes {
public:
	static constexpr uint32_t kReloadDelayMs = 3000;
	// Nodes made or resolved per turn of the loop.
	static constexpr size_t kBuildSlice = 2000;

	SrvMibNodes();
	~SrvMibNodes() override;
	// Asks the Files map to report MIB file changes.
	void init() override;
	// The first load, once every map has started: the objects made while
	// starting draw their ids as they always did, before the MIB nodes do.
	void loadFirst();
	void stop() override;

	// A reload kReloadDelayMs from now (a pending one is moved).
	void scheduleReload();
	// Everything is loaded again, and the old nodes and modules go once
	// the new ones are there; during a load, once that load is done.
	void reload();
	bool reloadPending() const { return reloadTimer_.isActive(); }
	// A load is parsing, building or letting the old tree go.
	bool loading() const { return parser_.joinable() || builder_ || retiring_; }
	// The top nodes of the last load.
	const std::vector<uint32_t>& topNodes() const { return topNodes_; }

private:
	void loadMibs();
	void parsed(ParsedMibTree tree);
	// Removes a slice of the old nodes and modules; true once all are gone.
	bool retireSlice();
	// The next slice of a load: building, then letting the old tree go.
	void buildSlice();
	void loadDone();
	void endParser();
	SrvFiles* files() const;
	std::string prefix() const;  // of its log lines

	zt::Timer reloadTimer_;
	zt::Timer buildTimer_;
	std::thread parser_;
	bool loadAgain_ = false;  // the files changed during a load
	// What the parser thread shares with the map: once the map has stopped
	// (wanted false) the parse posts nothing, to a loop that may be gone.
	struct ParseLink {
		std::mutex mutex;
		bool wanted = true;
	};
	std::shared_ptr<ParseLink> parse_ = std::make_shared<ParseLink>();
	std::unique_ptr<MibTreeBuilder> builder_;
	bool retiring_ = false;                        // the old objects are going
	std::vector<uint32_t> oldNodes_, oldModules_;  // the ids of the tree being replaced
	std::vector<uint32_t> topNodes_;
	bool loaded_ = false;
};
