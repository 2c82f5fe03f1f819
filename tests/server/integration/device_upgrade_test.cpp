// The package upgrade of a managed router (Devices command 8) end to end:
// signed package files dropped into the server's files store, stand-in
// routers linked, and the device's talUpgradeStatus after each request. Every
// refusal says what it missed (the version, the router's architecture or
// packages, the package files of the version); an upgrade that goes uploads
// its files to the router's store and restarts the router; only the files
// the store read go, whatever was put in their place since.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/package_format.h"
#include "platform/kitbag/version.h"
#include "tests/server/integration/map_paths.h"
#include "tests/server/integration/router_links_fixture.h"
#include "tests/support/log_files.h"
#include "tests/support/package_signer.h"

namespace {

using namespace wardex::test;

constexpr const char* kUpgrade = "8";
constexpr uint32_t kTalUpgradeStatus = 0x101F67;
constexpr uint32_t kUpgradeVersion = 0x100405;
constexpr uint32_t kUpgradeForce = 0x100404;

uint32_t version(uint8_t major, uint8_t minor) { return zt::makeVersion(major, minor, zt::ReleaseKind::Final, 0); }

class DeviceUpgradeTest : public RouterLinksTest {
protected:
	// Puts each file whole into the files store (written beside it, then
	// moved in) and waits until the store has read the versions they carry.
	void storePackages(const std::map<std::string, std::string>& packages, const std::set<std::string>& versions)
	{
		for (const auto& [name, bytes] : packages) {
			ASSERT_TRUE(root().writeFile("/flash/user/" + name, bytes));
			ASSERT_EQ(
				std::rename(root()("/flash/user/" + name).c_str(), root()("/flash/user/data/files/" + name).c_str()),
				0);
		}
		auto known = [&] {
			std::set<std::string> names;
			for (const zt::message& item : all(kVersions))
				names.insert(item.get<std::string>(zt::OBJ_NAME));
			return names;
		};
		ASSERT_TRUE(eventually([&] { return known() == versions; }, std::chrono::seconds(10)))
			<< ::testing::PrintToString(known());
	}
	ZtcResult upgrade(uint32_t device, const std::string& target, bool force = false)
	{
		return ztc({kDevices, "--cmd", kUpgrade,
			"{" + u32Field(zt::OBJ_ID, device) + ", " + strField(kUpgradeVersion, target) + ", " +
				keyText(kUpgradeForce) + ": {\"bool\": " + (force ? "true" : "false") + "}}"});
	}
	std::string upgradeStatus(uint32_t device) { return deviceNow(device).get<std::string>(kTalUpgradeStatus); }
	// Until the router's architecture and packages, read over its link, show.
	bool identified(uint32_t device, const std::string& packages)
	{
		return eventually([&] {
			zt::message d = deviceNow(device);
			return d.get<std::string>(kTalArch) == "mipsle" && d.get<std::string>(kTalPackages) == packages;
		});
	}
	static std::string storedOn(const StandInRouter& r, const std::string& name)
	{
		return fileText(r.root() + "/flash/store/" + name);
	}
	bool answers() { return runZtc({"call", "103", "--cmd", "0xfe0000", "--timeout", "10"}).status == 0; }
};

const std::map<std::string, std::string>& storedPackages()
{
	static const std::map<std::string, std::string> packages = {
		{"talmor-x-6.9.tpk", signedPackageFile("talmor-x", version(6, 9), "mipsel", 200)},
		{"extra-6.9.tpk", signedPackageFile("extra", version(6, 9), "mipsel", 100)},
		{"talmor-x-7.1.tpk", signedPackageFile("talmor-x", version(7, 1), "mipsel", 10000)},
		{"extra-7.1.tpk", signedPackageFile("extra", version(7, 1), "mipsel", 300)},
		{"talmor-x-7.2.tpk", signedPackageFile("talmor-x", version(7, 2), "mipsel", 5000)},
		{"other-7.3.tpk", signedPackageFile("other", version(7, 3), "mipsel", 50)},
		{"talmor-x-7.4.tpk", signedPackageFile("talmor-x", version(7, 4), "i386", 50)},
	};
	return packages;
}
const std::set<std::string> kStoredVersions = {"6.9", "7.1", "7.2", "7.3", "7.4"};
const char* kRouterWithPackages = "version 7.0\narch mipsle\npackage talmor-x\npackage extra\n";

TEST_F(DeviceUpgradeTest, ARefusedUpgradeSaysWhatItMissed)
{
	auto a = router(1, kRouterWithPackages);
	auto b = router(2, "version 7.0\narch mipsle\n");
	ASSERT_TRUE(a && b);
	uint32_t withPackages = linked("rA", *a, "pw1");
	uint32_t withoutPackages = linked("rB", *b, "pw2");
	ASSERT_TRUE(identified(withPackages, "talmor-x, extra"));
	ASSERT_TRUE(identified(withoutPackages, ""));
	storePackages(storedPackages(), kStoredVersions);
	ASSERT_FALSE(HasFailure());
	// A router nobody runs: its link never comes up.
	StandInRouter nowhere(9, "pw9");
	uint32_t unlinked = addManaged("rZ", nowhere, "pw9");

	const struct {
		uint32_t device;
		std::string target;
		bool force;
		std::string status;
	} cases[] = {
		{withPackages, "", false, "no version given"},
		{withPackages, " 7.1", false, "no version given"},
		{unlinked, "7.1", false, "no connection to router"},
		{withPackages, "7.0", false, "already 7.0"},
		{withPackages, "7.0 (stable)", false, "already 7.0"},
		{withPackages, "7.0", true, "7.0 not available for mipsle: no package file of it in the files store"},
		{withPackages, "7.9", false, "7.9 not available for mipsle: no package file of it in the files store"},
		{withPackages, "7.4", false, "7.4 not available for mipsle: no package file of it in the files store"},
		{withoutPackages, "7.1", false, "router packages unknown"},
		{withPackages, "7.3", false, "needed packages are not available: no extra, talmor-x of 7.3 for mipsle"},
		{withPackages, "7.2", false, "some packages unavailable: no extra of 7.2 for mipsle"},
	};
	for (const auto& c : cases) {
		// Asked again until the text stands: the unlinked router's link
		// keeps trying, and a try that fails clears the status it read.
		std::string status;
		EXPECT_TRUE(eventually([&] {
			ZtcResult answer = upgrade(c.device, c.target, c.force);
			EXPECT_EQ(answer.status, 0) << c.target << ": " << answer.out << answer.err;
			status = upgradeStatus(c.device);
			return status == c.status;
		})) << "'"
			<< c.target << "' forced " << c.force << ": " << status;
	}
	EXPECT_EQ(a->log().find("asked by"), std::string::npos) << "nothing went to the router: " << a->log();
}

TEST_F(DeviceUpgradeTest, AnUpgradeUploadsItsPackagesAndRestartsTheRouter)
{
	auto a = router(1, kRouterWithPackages);
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	ASSERT_TRUE(identified(id, "talmor-x, extra"));
	storePackages(storedPackages(), kStoredVersions);
	ASSERT_FALSE(HasFailure());

	const struct {
		std::string target;
		bool force;
		std::vector<std::string> uploaded;
		std::string restart;  // what the router's system service logs
	} cases[] = {
		{"7.1 (stable)", false, {"talmor-x-7.1.tpk", "extra-7.1.tpk"}, "reboot asked by"},
		{"7.2", true, {"talmor-x-7.2.tpk"}, "reboot asked by"},  // forced: the one file there is
		{"6.9", false, {"talmor-x-6.9.tpk", "extra-6.9.tpk"}, "reboot after downgrade asked by"},
	};
	for (const auto& c : cases) {
		size_t logged = a->log().size();
		ASSERT_EQ(upgrade(id, c.target, c.force).status, 0) << c.target;
		EXPECT_TRUE(eventually([&] { return upgradeStatus(id) == "done"; }, std::chrono::seconds(20)))
			<< c.target << ": " << upgradeStatus(id);
		for (const std::string& name : c.uploaded)
			EXPECT_EQ(storedOn(*a, name), storedPackages().at(name)) << c.target << ": " << name;
		EXPECT_TRUE(eventually([&] { return a->log().find(c.restart, logged) != std::string::npos; }))
			<< c.target << ": " << a->log().substr(logged);
	}
	EXPECT_EQ(storedOn(*a, "other-7.3.tpk"), "") << "a package the router does not run stays";
}

// Whoever may write in a package file's folder could put something else in
// its place after the store read it: a link to a file only root reads went
// to the router as the package, and a FIFO held the server in its open
// (nobody answered, SIGTERM did nothing) until someone wrote to it. The
// package's own folder (files/default, a link) is one the watcher does not
// see into: a swap there reaches no object before the upgrade.
TEST_F(DeviceUpgradeTest, AnUpgradeSendsOnlyThePackageTheStoreRead)
{
	const std::string name = "talmor-x-7.1.tpk";
	const std::string package = storedPackages().at(name);
	const std::string placed = root()("/pckg/wardex/files/" + name);
	const std::string kept = root()("/pckg/wardex/" + name + ".kept");  // the original, aside
	const std::string secret = root()("/secret");
	ASSERT_TRUE(root().writeFile("/pckg/wardex/files/" + name, package));
	ASSERT_TRUE(root().writeFile("/secret", std::string(package.size(), 's')));
	ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
	// Read at start, as every package of the folder is.
	ASSERT_EQ(wardex->stop(std::chrono::seconds(20)), 0);
	wardex = startWardex();
	ASSERT_TRUE(wardex);
	ASSERT_TRUE(waitState("running")) << state();
	auto a = router(1, "version 7.0\narch mipsle\npackage talmor-x\n");
	ASSERT_NE(a, nullptr);
	uint32_t id = linked("rA", *a, "pw1");
	ASSERT_TRUE(identified(id, "talmor-x"));
	ASSERT_TRUE(eventually([&] { return all(kVersions).size() == 1; }));

	const std::string uploading = "uploading " + name + ": ";
	const struct {
		const char* what;
		std::function<bool(const std::string& path)> make;
		std::string status;
	} cases[] = {
		{"a link to a file outside",
			[&](const std::string& path) { return ::symlink(secret.c_str(), path.c_str()) == 0; },
			uploading + "could not open file for reading: a symbolic link"},
		{"another file of the same size",
			[&](const std::string& path) {
				return bool(std::ofstream(path, std::ios::binary) << std::string(package.size(), 'o'));
			},
			uploading + "the package changed; read again"},
		{"a FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; },
			uploading + "could not open file for reading: not a plain file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// Made beside the package and moved over it; the original stays
		// aside (a second name keeps its inode) and comes back after.
		ASSERT_EQ(::link(placed.c_str(), kept.c_str()), 0);
		ASSERT_TRUE(c.make(placed + ".new"));
		ASSERT_EQ(std::rename((placed + ".new").c_str(), placed.c_str()), 0);
		EXPECT_EQ(upgrade(id, "7.1").status, 0);
		EXPECT_TRUE(answers()) << "the server answers after the upload's open";
		EXPECT_TRUE(eventually([&] { return upgradeStatus(id) == c.status; }, std::chrono::seconds(20)))
			<< upgradeStatus(id);
		EXPECT_TRUE(storedOn(*a, name).empty()) << storedOn(*a, name).size() << " bytes went to the router";
		ASSERT_EQ(std::rename(kept.c_str(), placed.c_str()), 0);
	}

	// The package itself, back in its place, goes.
	ASSERT_EQ(upgrade(id, "7.1").status, 0);
	EXPECT_TRUE(eventually([&] { return upgradeStatus(id) == "done"; }, std::chrono::seconds(20))) << upgradeStatus(id);
	EXPECT_EQ(storedOn(*a, name), package);
	EXPECT_EQ(wardex->stop(std::chrono::seconds(20)), 0) << "SIGTERM ends the server";
}

}  // namespace
