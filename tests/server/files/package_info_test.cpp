// Package files in the files store: their name, version and architecture read
// from real files on disk, and the Versions map's count of files per version,
// through adding, changing and removing files; MIB files reach the MIB hook.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/package_format.h"
#include "archive/package_writer.h"
#include "base/schema/common.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "platform/kitbag/version.h"
#include "server/files/package_info.h"
#include "server/files/server_files.h"
#include "server/files/server_versions.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/support/package_signer.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using zt::ReleaseKind;

namespace {

constexpr uint32_t kV641 = zt::makeVersion(6, 41, ReleaseKind::Final, 0);
constexpr uint32_t kV642 = zt::makeVersion(6, 42, ReleaseKind::Beta, 3);

struct Part {
	uint16_t type;
	std::string data;
};

// A header part: the name in 16 zero-padded bytes, the version, 12 more bytes.
std::string header(const std::string& name, uint32_t version)
{
	// All 32 bytes are zero at first. Equal counts are cut out and put in, so the length holds and
	// the version stays at offset 16; a name of 16 bytes leaves no zero after it.
	std::string bytes(32, '\0');
	bytes.replace(0, std::min<size_t>(name.size(), 16), name.substr(0, 16));
	// Lowest byte first: 0x01020304 would be stored as 04 03 02 01.
	for (int i = 0; i < 4; i++)
		bytes[16 + i] = char(version >> (8 * i));
	return bytes;
}

Part bundle(const std::string& name, uint32_t version) { return {zt::kPartBundleHeader, header(name, version)}; }
Part package(const std::string& name, uint32_t version) { return {zt::kPartPackageHeader, header(name, version)}; }
Part arch(const std::string& text) { return {zt::kPartArchitecture, text}; }

void writePackage(const std::string& path, const std::vector<Part>& parts, bool alternate = false)
{
	fs::create_directories(fs::path(path).parent_path());
	zt::PackageWriter writer(path, alternate);
	for (const Part& part : parts)
		writer.writePart(part.type, part.data);
}

// The Files map on a real "files/" folder, with the Versions map found through
// the map directory (the fixture itself).
class PackageFiles : public maptest::MapTest, public MapDirectory {
protected:
	PackageFiles()
	{
		files = root.path() + "/data/files/";
		fs::create_directories(files);
		common.filesFolder().set(files);
		map->id = 5;
		versions->id = 6;
		// The Files map finds the Versions map through this directory, so it is set before the
		// services are handed over.
		mapServices.directory = this;
		map->setServices(mapServices);
		versions->setServices(mapServices);
	}
	~PackageFiles() override
	{
		// Stopped while the runner, the services and this object, which is their map directory,
		// are still whole; the members go only after this body.
		map->stop();
		versions->stop();
	}

	// Writes the package below "files/" with a modification time of its own,
	// so that a rewrite of the same size is seen as a change.
	void put(const std::string& name, const std::vector<Part>& parts, bool alternate = false)
	{
		writePackage(files + name, parts, alternate);
		// stamp grows with each call, so two writes at the same moment are still a second apart.
		fs::last_write_time(files + name, fs::file_time_type::clock::now() + std::chrono::seconds(++stamp));
	}
	AMsgMap* findMap(uint32_t number) override
	{
		if (number == 5)
			return map.get();
		// With withVersions off, map 6 is not found, which is what a server without that map would
		// show.
		return number == 6 && withVersions ? versions.get() : nullptr;
	}
	// The entry's object; a folder's entries come on the turns after it, served here.
	File* add(const std::string& name)
	{
		File* file = map->addFile(name, BADID);
		// Turns are served until the map has nothing left to read, so a folder's files are in the
		// map when this returns.
		while (map->reading())
			runner.step(false);
		return file;
	}
	void removeFromDisk(const std::string& name)
	{
		fs::remove(files + name);
		// The event is handed over directly, after the file is gone, so no test has to wait for
		// the watcher.
		map->onFileEvent(FileNotifier::kDeleted, files + name, BADID);
	}
	// Version text and arch -> file count, of every Version.
	std::map<std::string, uint32_t> counts() const
	{
		std::map<std::string, uint32_t> out;
		for (BaseObject* o = versions->next(nullptr); o; o = versions->next(o)) {
			auto* v = static_cast<SrvVersion*>(o);
			// The architecture comes last, so an empty one leaves a key that ends in a space. Two
			// Versions with the same key would show as one here.
			out[v->name + " " + v->arch] = v->fileCount;
		}
		return out;
	}

	wardex::test::TestRoot root;
	zt::ThinRunner runner;
	zt::LogCapture log;
	bool withVersions = true;
	ref<SrvFiles> map{new SrvFiles};
	ref<SrvVersions> versions{new SrvVersions};
	std::string files;
	int stamp = 0;
};

struct HeaderCase {
	const char* what;
	std::vector<Part> parts;
	std::string name, version, arch;
	bool alternate = false;
};

TEST_F(PackageFiles, ReadsNameVersionAndArchitecture)
{
	const std::string v641 = zt::version2string(kV641), v642 = zt::version2string(kV642);
	// The name comes from the bundle header where one is read, before or after a package header,
	// but reading stops once a header and an architecture are known: after "first" and "arm" the
	// later bundle is not reached. Some architecture texts are renamed (mipsel, i386, mips), a
	// text of one byte gives none, and 32 bytes are the most that is kept.
	const HeaderCase cases[] = {
		{"bundle header", {bundle("routeros", kV641), arch("mipsel")}, "routeros", v641, "mipsle"},
		{"package header", {package("wireless", kV642), arch("i386")}, "wireless", v642, "x86"},
		{"mips", {package("p", kV641), arch("mips")}, "p", v641, "mipsbe"},
		{"other text kept", {package("p", kV641), arch("powerpc")}, "p", v641, "powerpc"},
		{"the longest text kept", {package("p", kV641), arch(std::string(32, 'a'))}, "p", v641, std::string(32, 'a')},
		{"one byte", {package("p", kV641), arch("x")}, "p", v641, ""},
		{"no architecture", {package("p", kV641)}, "p", v641, ""},
		{"architecture first", {arch("tile"), package("p", kV641)}, "p", v641, "tile"},
		{"other parts passed over",
			{{zt::kPartFiles, std::string(9000, 'f')}, package("p", kV641), {zt::kPartDependencies, "dd"}, arch("arm")},
			"p", v641, "arm"},
		{"package after bundle ignored", {bundle("bundle", kV641), package("inner", kV642), arch("arm")}, "bundle",
			v641, "arm"},
		{"bundle after package wins", {package("inner", kV642), bundle("bundle", kV641), arch("arm")}, "bundle", v641,
			"arm"},
		{"stops once both are read", {package("first", kV641), arch("arm"), bundle("later", kV642)}, "first", v641,
			"arm"},
		{"name fills 16 bytes", {package(std::string(16, 'n'), kV641)}, std::string(16, 'n'), v641, ""},
		{"alternate magic", {package("alt", kV641), arch("arm")}, "alt", v641, "arm", true},
	};
	int index = 0;
	for (const HeaderCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::string name = "p" + std::to_string(index++) + ".tpk";
		put(name, c.parts, c.alternate);
		File* file = add(name);
		ASSERT_NE(file, nullptr);
		EXPECT_EQ(file->type, 6u);
		EXPECT_EQ(file->packageName, c.name);
		EXPECT_EQ(file->packageVersion, c.version);
		EXPECT_EQ(file->packageArch, c.arch);
		SrvVersion* version = versions->find(c.arch, c.version);
		ASSERT_NE(version, nullptr);
		EXPECT_TRUE(versions->isCounted(file->id));
	}
}

TEST_F(PackageFiles, ASignedPackageReadsLikeAnyOther)
{
	// The bytes come from another builder than the one in writePackage(), with both signature
	// forms; counts() must show the one file under the renamed architecture.
	wardex::test::PackageBuilder builder;
	builder.part(zt::kPartPackageHeader, header("signed", kV642))
		.part(zt::kPartArchitecture, "mipsel")
		.part(zt::kPartFiles, "content")
		.sign(wardex::test::SignatureForm::Both);
	std::ofstream(files + "signed.tpk", std::ios::binary) << builder.bytes();
	File* file = add("signed.tpk");
	EXPECT_EQ(file->packageName, "signed");
	EXPECT_EQ(file->packageVersion, zt::version2string(kV642));
	EXPECT_EQ(file->packageArch, "mipsle");
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{zt::version2string(kV642) + " mipsle", 1}}));
}

// Damage keeps what was read before it, and a version that did not read
// (0) is counted nowhere.
struct DamageCase {
	const char* what;
	std::vector<Part> parts;
	uintmax_t keepBytes;  // the file is cut to this size; 0: left whole
	std::string name, version, arch;
};

TEST_F(PackageFiles, DamagedPackagesKeepWhatWasRead)
{
	const std::string v641 = zt::version2string(kV641), none = zt::version2string(0);
	// The end of the first part when that is a full 32-byte header. A part header takes 6 bytes,
	// so + 8 leaves 2 bytes of "powerpc" and the version is lost, while + 3 ends inside the part
	// header, which passes as the end of the file, and the version stays.
	const size_t afterHeader = zt::kPackageFileHeaderSize + zt::kPackagePartHeaderSize + 32;
	// With the architecture first, the cut leaves 20 of the header's 32 bytes: the 16 of the name
	// are there, yet no name is taken.
	const DamageCase cases[] = {
		{"short header part", {{zt::kPartPackageHeader, "short"}, arch("arm")}, 0, "", none, ""},
		{"cut inside the architecture", {package("cut", kV641), arch("powerpc")}, afterHeader + 8, "cut", none, ""},
		{"cut before the architecture", {package("cut", kV641), arch("powerpc")}, afterHeader + 3, "cut", v641, ""},
		{"cut inside the header", {package("cut", kV641), arch("arm")}, zt::kPackageFileHeaderSize + 10, "", none, ""},
		{"architecture then a cut header", {arch("arm"), package("cut", kV641)},
			zt::kPackageFileHeaderSize + zt::kPackagePartHeaderSize + 3 + zt::kPackagePartHeaderSize + 20, "", none,
			"arm"},
		{"architecture longer than any kept", {package("long", kV641), arch(std::string(33, 'a'))}, 0, "long", none,
			""},
		{"wrong magic", {}, 0, "", none, ""},
		{"empty file", {}, 0, "", none, ""},
	};
	int index = 0;
	for (const DamageCase& c : cases) {
		SCOPED_TRACE(c.what);
		std::string name = "d" + std::to_string(index++) + ".tpk";
		if (std::string(c.what) == "wrong magic")
			std::ofstream(files + name, std::ios::binary) << "NOTAPKG!" << header("fake", kV641);
		else if (std::string(c.what) == "empty file")
			std::ofstream(files + name, std::ios::binary).flush();
		else
			put(name, c.parts);
		// Cutting comes after writing, so the lengths in the file still claim the whole parts.
		if (c.keepBytes)
			fs::resize_file(files + name, c.keepBytes);
		File* file = add(name);
		ASSERT_NE(file, nullptr);
		EXPECT_EQ(file->packageName, c.name);
		EXPECT_EQ(file->packageVersion, c.version);
		EXPECT_EQ(file->packageArch, c.arch);
		EXPECT_EQ(versions->isCounted(file->id), c.version != none);
	}
	// Of the eight cases only "cut before the architecture" keeps its version, with no
	// architecture, hence the space at the end of the key.
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{v641 + " ", 1}}));
	// Only the part with too large a claim is worth a warning; the other damage must not raise
	// this one.
	std::vector<std::string> said;
	for (const std::string& line : log.lines(zt::LogLevel::Warning))
		if (line.find("not read as a package") != std::string::npos)
			said.push_back(line);
	ASSERT_EQ(said.size(), 1u) << log.text();
	EXPECT_NE(said[0].find("its architecture part claims 33 bytes, more than 32"), std::string::npos) << said[0];
}

TEST_F(PackageFiles, AVersionCountsItsFilesAndGoesWithTheLast)
{
	const std::string key = zt::version2string(kV641) + " mipsle";
	put("a.tpk", {package("a", kV641), arch("mipsel")});
	put("b.tpk", {package("b", kV641), arch("mipsel")});
	put("other-arch.tpk", {package("c", kV641), arch("i386")});
	add("a.tpk");
	add("b.tpk");
	add("other-arch.tpk");
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{key, 2}, {zt::version2string(kV641) + " x86", 1}}));

	removeFromDisk("a.tpk");
	EXPECT_EQ(counts().at(key), 1u);
	removeFromDisk("b.tpk");
	// A Version whose count falls to 0 leaves the map, while the one of the same text for x86
	// stays.
	EXPECT_EQ(counts().count(key), 0u);
	EXPECT_EQ(versions->find("mipsle", zt::version2string(kV641)), nullptr);
	EXPECT_NE(versions->find("x86", zt::version2string(kV641)), nullptr);
}

TEST_F(PackageFiles, RemovingThePackageObjectDropsItsCount)
{
	put("a.tpk", {package("a", kV641), arch("arm")});
	// The id is kept, not the pointer, because the object leaves the map below.
	uint32_t id = add("a.tpk")->id;
	zt::message request = maptest::request(zt::CMD_REMOVEOBJ);
	request.insert(zt::OBJ_ID, id);
	EXPECT_FALSE(zt::isError(map->cmdRemoveObj(request, id)));
	EXPECT_FALSE(fs::exists(files + "a.tpk"));
	EXPECT_TRUE(counts().empty());
	EXPECT_FALSE(versions->isCounted(id));
}

TEST_F(PackageFiles, AFolderRemovedTakesItsPackagesCounts)
{
	put("dir/a.tpk", {package("a", kV641), arch("arm")});
	put("dir/b.tpk", {package("b", kV642), arch("arm")});
	add("dir");
	EXPECT_EQ(counts().size(), 2u);
	fs::remove_all(files + "dir");
	// One event for the folder has to do for both files; none is sent for the files themselves.
	map->onFileEvent(FileNotifier::kDeleted, files + "dir", BADID);
	EXPECT_TRUE(counts().empty());
}

TEST_F(PackageFiles, AChangedFileIsCountedOnceUnderItsNewVersion)
{
	const std::string old = zt::version2string(kV641) + " arm", fresh = zt::version2string(kV642) + " arm";
	put("a.tpk", {package("a", kV641), arch("arm")});
	put("b.tpk", {package("b", kV641), arch("arm")});
	// The pointer is used through all the rereads below: a changed file updates its object instead
	// of getting a new one.
	File* a = add("a.tpk");
	add("b.tpk");

	// Unchanged on disk: nothing is counted again.
	add("a.tpk");
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{old, 2}}));

	// Same size, new time and version: counted under the new version only.
	put("a.tpk", {package("a", kV642), arch("arm")});
	add("a.tpk");
	EXPECT_EQ(a->packageVersion, zt::version2string(kV642));
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{old, 1}, {fresh, 1}}));

	// Rewritten with the same version: still one count.
	put("a.tpk", {package("a", kV642), arch("arm"), {zt::kPartFiles, "more"}});
	add("a.tpk");
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{old, 1}, {fresh, 1}}));

	// Damaged: its count goes, the name it had stays.
	put("a.tpk", {{zt::kPartPackageHeader, "bad"}});
	add("a.tpk");
	EXPECT_EQ(a->packageName, "a");
	EXPECT_EQ(a->packageVersion, zt::version2string(0));
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{old, 1}}));
}

TEST_F(PackageFiles, TheWatcherRecountsARewrittenPackage)
{
	// Started on an empty folder, so what is counted later came through the watcher.
	map->init();
	put("a.tpk", {package("a", kV641), arch("arm")});
	for (int i = 0; i < 50; i++)
		runner.step(false);
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{zt::version2string(kV641) + " arm", 1}}));
	// Rewritten in place, it is read again once it has settled.
	put("a.tpk", {package("a", kV642), arch("arm"), {zt::kPartFiles, "x"}});
	const std::map<std::string, uint32_t> rewritten = {{zt::version2string(kV642) + " arm", 1}};
	// The clock moves by the settle time on each turn, as the file is read only after being left
	// alone that long; the loop ends as soon as the counts fit, or after 50 turns.
	for (int i = 0; i < 50 && counts() != rewritten; i++) {
		runner.step(false);
		clock.advance(SrvFiles::kSettleMs);
	}
	EXPECT_EQ(counts(), rewritten);
}

TEST_F(PackageFiles, StartCountsThePackagesOnDiskAndRefreshesStoredObjects)
{
	put("a.tpk", {package("a", kV641), arch("arm")});
	put("b.tpk", {package("b", kV641), arch("arm")});
	// An object as kept from an earlier start, with text that no longer fits the file. init() has
	// to correct this very object, and the count of 2 below shows that each file is counted once.
	ref<File> stored(new File);
	stored->name = "a.tpk";
	stored->type = 6;
	stored->packageName = "stale";
	stored->packageVersion = "1.0";
	map->add(stored.get());
	map->init();
	EXPECT_EQ(stored->packageName, "a");
	EXPECT_EQ(stored->packageVersion, zt::version2string(kV641));
	EXPECT_EQ(counts(), (std::map<std::string, uint32_t>{{zt::version2string(kV641) + " arm", 2}}));
}

TEST_F(PackageFiles, WithoutAVersionsMapPackagesAreStillRead)
{
	// Switched off after the fixture has handed over the services, which works because findMap()
	// looks at the flag on each call.
	withVersions = false;
	put("a.tpk", {package("a", kV641), arch("arm")});
	File* file = add("a.tpk");
	EXPECT_EQ(file->packageName, "a");
	EXPECT_EQ(file->packageArch, "arm");
	removeFromDisk("a.tpk");
	EXPECT_EQ(versions->size(), 0u);
}

TEST_F(PackageFiles, MibFilesReachTheMibHook)
{
	std::vector<std::string> calls;
	// Notes the calls in order, as a changed file must be reported removed before it is read
	// again.
	map->setMibFileHook([&](const File& file, SrvFiles::MibFileChange change) {
		calls.push_back(file.name + (change == SrvFiles::MibFileChange::Read ? " read" : " removed"));
	});
	std::ofstream(files + "IF-MIB.mib") << "IF-MIB DEFINITIONS ::= BEGIN END";
	std::ofstream(files + "notes.txt") << "text";
	std::ofstream(files + "pic.png") << "png";
	put("a.tpk", {package("a", kV641)});
	for (const char* name : {"IF-MIB.mib", "notes.txt", "pic.png", "a.tpk"})
		add(name);
	EXPECT_EQ(calls, (std::vector<std::string>{"IF-MIB.mib read", "notes.txt read"}));

	calls.clear();
	// Appending changes the size, so the file needs no time of its own as in put().
	std::ofstream(files + "IF-MIB.mib", std::ios::app) << "\n-- more";
	add("IF-MIB.mib");
	removeFromDisk("notes.txt");
	removeFromDisk("pic.png");
	EXPECT_EQ(calls, (std::vector<std::string>{"IF-MIB.mib removed", "IF-MIB.mib read", "notes.txt removed"}));
}

// --- the Versions map alone ---

class VersionsMap : public maptest::MapTest {
protected:
	VersionsMap() { versions->id = 6; }
	~VersionsMap() override { versions->stop(); }
	ref<SrvVersions> versions{served(new SrvVersions)};
};

TEST_F(VersionsMap, FindMatchesTextAndArchitectureExactly)
{
	SrvVersion* mips = versions->countFile(1, "6.41", "mipsbe");
	SrvVersion* x86 = versions->countFile(2, "6.41", "x86");
	EXPECT_NE(mips, x86);
	EXPECT_EQ(versions->find("mipsbe", "6.41"), mips);
	EXPECT_EQ(versions->find("x86", "6.41"), x86);
	EXPECT_EQ(versions->find("X86", "6.41"), nullptr);
	// The version is compared as text: "6.41.0" is not taken for "6.41".
	EXPECT_EQ(versions->find("mipsbe", "6.41.0"), nullptr);
	EXPECT_EQ(versions->find("arm", "6.41"), nullptr);
	EXPECT_EQ(versions->find(mips->id), mips);  // the id look-up is still there
}

TEST_F(VersionsMap, AFileIsCountedOnceAndMovesWithItsVersion)
{
	SrvVersion* v1 = versions->countFile(10, "1.0", "arm");
	EXPECT_EQ(versions->countFile(10, "1.0", "arm"), v1);
	EXPECT_EQ(v1->fileCount, 1u);
	versions->countFile(11, "1.0", "arm");
	EXPECT_EQ(v1->fileCount, 2u);

	// Counting file 10 under another version takes it out of the first: 1.0 falls from 2 to 1 and
	// 2.0 starts at 1. Once file 11 is uncounted too, 1.0 is empty and leaves the map.
	SrvVersion* v2 = versions->countFile(10, "2.0", "arm");
	EXPECT_EQ(v1->fileCount, 1u);
	EXPECT_EQ(v2->fileCount, 1u);
	EXPECT_TRUE(versions->uncountFile(11));
	EXPECT_FALSE(versions->uncountFile(11));
	EXPECT_EQ(versions->find("arm", "1.0"), nullptr);
	EXPECT_EQ(versions->size(), 1u);
}

}  // namespace

// --- the header read alone ---

// A part's length is only what the file claims: the reader stops at the
// architecture part it will not keep, where it read the whole part (512 MiB
// claimed took over 1 GiB of heap), and says why.
TEST(PackageHeaderRead, APartLongerThanItKeepsIsNotRead)
{
	// 33 is the first length over the limit. 65537 has 1 in its lower 16 bits, so a length read
	// from two bytes would look small enough.
	for (uint32_t claimed : {33u, 65537u, 1u << 20}) {
		SCOPED_TRACE(claimed);
		// The braces give single characters, zero bytes included. The first part has its 2-byte
		// type and its 4-byte length of 32; the second part's length is left zero and filled in
		// next.
		std::string body = std::string{char(zt::kPartPackageHeader), 0, 32, 0, 0, 0} + header("long", kV641) +
			std::string{char(zt::kPartArchitecture), 0} + std::string(4, '\0') + std::string(claimed, 'a');
		// The length lies behind the first part's 6-byte header, its 32 bytes and the 2 bytes of
		// the second type: offset 40.
		for (int i = 0; i < 4; i++)
			body[6 + 32 + 2 + size_t(i)] = char(claimed >> (8 * i));
		std::string magic(4, '\0'), length(4, '\0');
		for (int i = 0; i < 4; i++) {
			magic[size_t(i)] = char(zt::kPackageMagic >> (8 * i));
			length[size_t(i)] = char(body.size() >> (8 * i));
		}
		std::istringstream source(magic + length + body);
		PackageInfo info = readPackageInfo(source);
		EXPECT_EQ(info.name, "long");
		// The header was read in full, but the version is dropped, so a package with this damage
		// isn't counted.
		EXPECT_EQ(info.version, 0u);
		EXPECT_EQ(info.arch, "");
		EXPECT_EQ(info.fault, "its architecture part claims " + std::to_string(claimed) + " bytes, more than 32");
		// A failed stream would give -1 here, which as an unsigned number is far above the limit,
		// so the check also needs the stream to be in a good state.
		EXPECT_LE(uint64_t(source.tellg()), zt::kPackageFileHeaderSize + 6 + 32 + 6) << "nothing of the part read";
	}
}
