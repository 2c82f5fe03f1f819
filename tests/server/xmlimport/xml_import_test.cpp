// The XML branch of the import over a real store: the maps of the catalogue
// and "wardex.db" in a data directory of the test's own. An export of an
// older version is read into objects, rows, chart values and Data Sources;
// files that are not exports, broken exports and a failed commit are told
// apart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "common/maps/catalogue.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/db/database.h"
#include "server/xmlimport/xml_import.h"
#include "server/xmlimport/xml_reader.h"
#include "tests/common/amsgmap_fixtures.h"
#include "tests/common/catalogue_fixtures.h"
#include "tests/server/path_exists.h"
#include "tests/support/sqlite_cli.h"
#include "tests/support/test_root.h"

namespace {

std::string fixture(const std::string& name)
{
	return std::string(TEST_SOURCE_DIR) + "/server/xmlimport/fixtures/" + name;
}

std::string fileText(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

using wardex::test::exists;

class XmlImportTest : public maptest::MapTest {
protected:
	void SetUp() override
	{
		previousRunner_ = zt::getRunner();
		zt::setRunner(&runner);
		catalogue = std::make_unique<MapCatalogue>(&looper, nullptr, mapServices);
		database = std::make_unique<ServerDatabase>(&runner);
		dataDir = root.path() + "/data";
	}
	void TearDown() override
	{
		catalogue.reset();
		database.reset();
		zt::setRunner(previousRunner_);
	}

	XmlImportResult import(const std::string& file)
	{
		return importXmlExport(file, dataDir, *database, *catalogue,
			[this](const std::string& text) { progress.push_back(text); });
	}
	std::string exportFile(const std::string& content)
	{
		EXPECT_TRUE(root.writeFile("/export.xml", content));
		return root("/export.xml");
	}
	std::string sql(const std::string& query) { return wardex::test::sqliteCli(dataDir + "/wardex.db", query); }
	template <class T>
	T* object(uint32_t type, uint32_t id)
	{
		AMsgMap* map = catalogue->findMap(type);
		return map ? dynamic_cast<T*>(map->find(id)) : nullptr;
	}

	wardex::test::TestRoot root;
	zt::LogCapture log;
	zt::ThinRunner runner;
	maptest::RecordingLooper looper;  // outlives the maps
	std::unique_ptr<MapCatalogue> catalogue;
	std::unique_ptr<ServerDatabase> database;
	std::string dataDir;
	std::vector<std::string> progress;

private:
	zt::ThinRunner* previousRunner_ = nullptr;
};

TEST_F(XmlImportTest, OldExportBecomesObjectsRowsChartValuesAndDataSources)
{
	XmlImportResult result = import(fixture("old_export.xml"));
	ASSERT_TRUE(result.ok()) << result.error;
	EXPECT_EQ(result.objects, 28u);
	ASSERT_EQ(progress.size(), 28u);
	EXPECT_EQ(progress.front(), "importing xml backup object #1");
	EXPECT_EQ(progress.back(), "importing xml backup object #28");
	EXPECT_FALSE(database->isOpen()) << "closed, so committed";

	// Objects of current types, with their escaped texts decoded; refused
	// texts leave the default and say why.
	Device* core = object<Device>(15, 10010);
	ASSERT_NE(core, nullptr);
	EXPECT_EQ(core->name, "core\\router");
	EXPECT_EQ(core->user, "admin\\ops");
	EXPECT_EQ(core->probeInterval, 60u);
	Device* edge = object<Device>(15, 10011);
	ASSERT_NE(edge, nullptr);
	ref<Device> defaults(new Device);
	EXPECT_EQ(edge->user, defaults->user);
	EXPECT_EQ(edge->probeInterval, defaults->probeInterval);
	EXPECT_TRUE(log.contains("bad xml string: bad\\zz"));
	EXPECT_TRUE(log.contains(": not valid value: not a number"));
	EXPECT_TRUE(log.contains("V3ImportHelper: no handler: 999"));
	ASSERT_NE(object<SnmpProfile>(58, 10001), nullptr);
	EXPECT_EQ(object<SnmpProfile>(58, 10001)->port, 1161u);

	// Elements numbered by their older list wait and take the list's owner;
	// one numbered by its type is loaded as it is; an unknown list gives 0.
	struct Owned {
		uint32_t type, id, owner;
	};
	const Owned elements[] = {{74, 10040, 10020}, {74, 10041, 10021}, {74, 10042, 10021}};
	for (const Owned& e : elements) {
		auto* element = object<NetworkMapElement>(e.type, e.id);
		ASSERT_NE(element, nullptr) << e.id;
		EXPECT_EQ(element->mapID, e.owner) << e.id;
	}
	ASSERT_NE(object<NetworkMapElement>(74, 10040), nullptr);
	EXPECT_EQ(object<NetworkMapElement>(74, 10040)->itemX, 100u);
	ASSERT_NE(object<ChartLine>(75, 10050), nullptr);
	EXPECT_EQ(object<ChartLine>(75, 10050)->chartID, 10030u);
	EXPECT_EQ(object<ChartLine>(75, 10050)->sourceID, 10100u);
	ASSERT_NE(object<AddressListEntry>(76, 10070), nullptr);
	EXPECT_EQ(object<AddressListEntry>(76, 10070)->listID, 0u);
	EXPECT_EQ(catalogue->root()->find(5001), nullptr) << "an older object list is no map of the root";

	// File contents stay inside files/.
	EXPECT_EQ(fileText(dataDir + "/files/motd.txt"), "hello\nworld\n");
	EXPECT_FALSE(exists(dataDir + "/outside.txt"));
	EXPECT_TRUE(log.contains("not written: \"../outside.txt\""));
	// That File, which would name a file the store has not, the object of
	// type 999 and the element of no type are left out; the result counts
	// them.
	EXPECT_EQ(result.dropped, 3u);

	// Legacy data sources are Data Sources now.
	auto* snmp = object<DataSource>(41, 10100);
	ASSERT_NE(snmp, nullptr);
	EXPECT_EQ(snmp->name, "ifIn");
	EXPECT_EQ(snmp->type, 2u);
	EXPECT_EQ(snmp->unit, "bps");
	EXPECT_EQ(snmp->functionInterval, 60u);
	EXPECT_EQ(snmp->functionCode,
		"rate(diff32(oid_raw(\"1.3.6.1.2.1.2.2.1.10.1\", 5, 300, \"127.0.0.1\", \"public \\\"v2\\\"\") * 3), 60)");
	auto* latency = object<DataSource>(41, 10101);
	ASSERT_NE(latency, nullptr);
	EXPECT_EQ(latency->type, 0u);
	EXPECT_EQ(latency->unit, "s");
	auto* load = object<DataSource>(41, 10102);
	ASSERT_NE(load, nullptr);
	EXPECT_EQ(load->functionCode, "cpu() / 2");
	EXPECT_EQ(load->functionDevice, 10010u);
	EXPECT_EQ(load->functionInterval, 120u);
	EXPECT_TRUE(log.contains("V3ImportHelper: outages: 3"));
	EXPECT_TRUE(log.contains("V3ImportHelper: rrdatas: 3"));
	EXPECT_TRUE(log.contains("V3ImportHelper: sources: 3"));

	// What the file holds: every object's row, the outages with each
	// device's network map, and the series at their resolutions.
	EXPECT_EQ(sql("SELECT group_concat(id, ' ') FROM (SELECT id FROM objs ORDER BY id);"),
		"10001 10010 10011 10020 10021 10030 10040 10041 10042 10050 10060 10070 10080 10100 10101 10102\n");
	EXPECT_EQ(sql("SELECT serviceID, deviceID, mapID, time, status, duration FROM outages ORDER BY timeAndServiceID;"),
		"10060|10010|10020|1577872800|0|300\n"
		"10061|10011|10021|1577876400|1|0\n"
		"10062|10012|4294967295|1577880000|0|3600\n");
	const std::string series = "SELECT (sourceIDandTime & 4294967295) - 1577872800, ifnull(value, 'null') FROM "
							   "chart_values_%s WHERE sourceIDandTime >> 32 = 10100 ORDER BY sourceIDandTime;";
	auto table = [&](const char* name) {
		std::string q = series;
		q.replace(q.find("%s"), 2, name);
		return sql(q);
	};
	EXPECT_EQ(table("10min"), "0|0.15\n600|0.35\n1200|0.55\n") << "two samples per row, times 3 per 300 s";
	EXPECT_EQ(table("raw"), "60|0.7\n90|null\n120|0.9\n") << "leading gaps left out";
	EXPECT_EQ(table("2hour"), "");
	EXPECT_EQ(table("1day"), "");

	// A row read back is the object.
	ServerDatabase reopened(&runner);
	ASSERT_TRUE(reopened.open(dataDir));
	DatabaseRowStore rows(reopened);
	std::string nameRead;
	ASSERT_TRUE(rows.forEach([&](uint32_t id, const zt::message& row) {
		if (id != 10010)
			return;
		ref<Device> device(new Device);
		device->load(row, MASK_STORE);
		nameRead = device->name;
	}));
	EXPECT_EQ(nameRead, "core\\router");
}

TEST_F(XmlImportTest, FilesThatAreNoExportsGoToTheArchiveBranch)
{
	struct Case {
		const char* label;
		std::string content;
		std::string error;
	};
	const Case cases[] = {
		{"other root", "<?xml version=\"1.0\"?>\n<backup><Device/></backup>", "not a wardex export file (2:0)"},
		{"empty", "", "xml store empty"},
		{"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), "xml parse failed (1:0)"},
		{"too deep at once", "<wardex><Tool><a><b/></a></Tool></wardex>", "too deep (1:17)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		XmlImportResult result = import(exportFile(c.content));
		EXPECT_EQ(result.outcome, XmlImportOutcome::NotXml);
		EXPECT_EQ(result.error, c.error);
		std::vector<std::string> traced = log.lines(zt::LogLevel::Debug);
		EXPECT_NE(std::find(traced.begin(), traced.end(), "Server: bad xml backup: " + c.error), traced.end())
			<< "the archive branch comes next: not yet a fault";
		EXPECT_FALSE(exists(dataDir + "/wardex.db")) << "nothing made for the archive branch to meet";
	}
}

TEST_F(XmlImportTest, AnExportWithoutObjectsImportsNothing)
{
	XmlImportResult result = import(exportFile("<?xml version=\"1.0\"?>\n<wardex></wardex>\n"));
	ASSERT_TRUE(result.ok()) << result.error;
	EXPECT_EQ(result.objects, 0u);
	EXPECT_TRUE(progress.empty());
	EXPECT_EQ(sql("SELECT (SELECT count(*) FROM objs) + (SELECT count(*) FROM outages);"), "0\n");
	EXPECT_TRUE(exists(dataDir + "/files"));
}

// A broken export keeps what was read before the break, but is no success.
TEST_F(XmlImportTest, AnExportCutShortKeepsItsFirstObjectsAndFails)
{
	XmlImportResult result = import(
		exportFile("<wardex><Device><sys-type>15</sys-type><sys-id>10010</sys-id><sys-name>a</sys-name></Device>\n"
				   "<Device><sys-type>15</sys-type><sys-id>10011</sys-id>"));
	EXPECT_EQ(result.outcome, XmlImportOutcome::Failed);
	EXPECT_EQ(result.objects, 1u);
	EXPECT_EQ(result.error.substr(0, 23), "xml final parse failed ");
	EXPECT_EQ(sql("SELECT id FROM objs;"), "10010\n");
}

TEST_F(XmlImportTest, AFailedFinalCommitIsAFailure)
{
	ASSERT_EQ(::mkdir(dataDir.c_str(), 0777), 0);
	ASSERT_TRUE(database->open(dataDir));
	sql("CREATE TRIGGER refuse BEFORE INSERT ON outages BEGIN SELECT RAISE(ABORT, 'refused'); END;");
	XmlImportResult result = import(fixture("old_export.xml"));
	EXPECT_EQ(result.outcome, XmlImportOutcome::Failed);
	EXPECT_EQ(result.error.substr(0, 20), "final commit failed:") << result.error;
	EXPECT_EQ(sql("SELECT count(*) FROM objs;"), "0\n") << "the commit holds everything or nothing";
}

TEST_F(XmlImportTest, TwoOutagesOfAServiceInOneSecondKeepTheFirst)
{
	std::string outage = "<Outage><sys-type>18</sys-type><sys-id>%u</sys-id><serviceID>10060</serviceID>"
						 "<duration>%s</duration><time>1/1/2020 10:00:00</time></Outage>";
	auto record = [&](const char* id, const char* duration) {
		std::string r = outage;
		r.replace(r.find("%u"), 2, id);
		r.replace(r.find("%s"), 2, duration);
		return r;
	};
	XmlImportResult result = import(
		exportFile("<wardex>" + record("20001", "00:01:00") + record("20002", "00:02:00") + "</wardex>"));
	ASSERT_TRUE(result.ok()) << result.error;
	EXPECT_EQ(sql("SELECT serviceID, mapID, duration FROM outages;"), "10060|4294967295|60\n");
}

// An object whose row the store could not take fails the import with the
// reason and stops the reading; it is neither in its map nor in the store.
TEST_F(XmlImportTest, AnObjectTooLargeToStoreFailsTheImport)
{
	auto device = [](const char* id, const std::string& name) {
		return std::string("<Device><sys-type>15</sys-type><sys-id>") + id + "</sys-id><sys-name>" + name +
			"</sys-name></Device>\n";
	};
	XmlImportResult result = import(exportFile("<wardex>" + device("10010", "small") +
		device("10011", std::string(70000, 'n')) + device("10012", "after") + "</wardex>"));
	EXPECT_EQ(result.outcome, XmlImportOutcome::Failed);
	EXPECT_EQ(result.error,
		"an object too large to store: Device-nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...(10011) takes more than the 65535 bytes "
		"of an object's row");
	EXPECT_EQ(result.objects, 2u) << "the reading stops there";
	EXPECT_EQ(object<Device>(15, 10011), nullptr);
	EXPECT_EQ(sql("SELECT id FROM objs WHERE id >= 10010;"), "10010\n");

	// Its element alone past any object's text, the first object: an export
	// all the same, not a file for the archive branch.
	result = import(
		exportFile("<wardex>" + device("10013", std::string(XmlReader::kMaxObjectText, 'n')) + "</wardex>"));
	EXPECT_EQ(result.outcome, XmlImportOutcome::Failed);
	EXPECT_EQ(result.error.substr(0, 30), "an object too large to store: ") << result.error;
	EXPECT_EQ(result.objects, 0u);
}

}  // namespace
