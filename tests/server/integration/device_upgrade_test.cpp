// The package upgrade of a managed router (Devices command 8) end to end:
// signed package files dropped into the server's files store, stand-in
// routers linked, and the device's talUpgradeStatus after each request. Every
// refusal says what it missed (the version, the router's architecture or
// packages, the package files of the version); an upgrade that goes uploads
// its files to the router's store and restarts the router.
#include <gtest/gtest.h>

#include <cstdio>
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

// A signed package file as the maker's tools lay it out: the header part
// names the package and its packed version, the architecture part says
// "mipsel" where the server and the routers say "mipsle".
std::string signedPackage(const std::string& name, uint32_t version, const std::string& arch, size_t contentBytes)
{
	std::string header(32, '\0');
	header.replace(0, std::min<size_t>(name.size(), 16), name.substr(0, 16));
	for (int i = 0; i < 4; i++)
		header[16 + i] = char(version >> (8 * i));
	PackageBuilder builder;
	builder.part(zt::kPartPackageHeader, header)
		.part(zt::kPartArchitecture, arch)
		.part(zt::kPartFiles, std::string(contentBytes, 'z'))
		.sign(SignatureForm::Both);
	return builder.bytes();
}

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
};

const std::map<std::string, std::string>& storedPackages()
{
	static const std::map<std::string, std::string> packages = {
		{"talmor-x-6.9.tpk", signedPackage("talmor-x", version(6, 9), "mipsel", 200)},
		{"extra-6.9.tpk", signedPackage("extra", version(6, 9), "mipsel", 100)},
		{"talmor-x-7.1.tpk", signedPackage("talmor-x", version(7, 1), "mipsel", 10000)},
		{"extra-7.1.tpk", signedPackage("extra", version(7, 1), "mipsel", 300)},
		{"talmor-x-7.2.tpk", signedPackage("talmor-x", version(7, 2), "mipsel", 5000)},
		{"other-7.3.tpk", signedPackage("other", version(7, 3), "mipsel", 50)},
		{"talmor-x-7.4.tpk", signedPackage("talmor-x", version(7, 4), "i386", 50)},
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

}  // namespace
