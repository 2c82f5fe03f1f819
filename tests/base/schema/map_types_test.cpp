// The network-map, link, panel, chart, data-source and discovery types: their
// field lists, defaults and masks, and what their classes add (element-list
// types, ordered objects, enabling, storing, font records, range halves).
#include <gtest/gtest.h>

#include <malloc.h>

#include <set>
#include <string>

#include "base/object/interface.h"
#include "base/schema/map_types.h"
#include "base/schema/registration.h"
#include "platform/bedrock/sanitizers.h"
#include "tests/base/schema/schema_test_support.h"
#include "tests/base/schema/type_table.h"
#include "tests/support/hex.h"

namespace {

using namespace wardex::test;

// A registry holding the base types and these ten, in the server's order.
class MapTypes : public SchemaTest {
protected:
	MapTypes()
		: SchemaTest({registerPanelElement, registerPanel, registerLink, registerLinkType, registerNetworkMapElement,
			  registerNetworkMap, registerDiscoverInfo, registerDataSource, registerChartLine, registerChart})
	{
	}
};

const std::vector<TypeCase> kMapTypes = typeCases(
	{TypeIndex::PanelElement, TypeIndex::Panel, TypeIndex::Link, TypeIndex::LinkType, TypeIndex::NetworkMapElement,
		TypeIndex::NetworkMap, TypeIndex::DiscoverInfo, TypeIndex::DataSource, TypeIndex::ChartLine, TypeIndex::Chart});

TEST_F(MapTypes, OwnFieldIdsAreUniqueAndInsideTheTypesBlock)
{
	for (const TypeCase& c : kMapTypes) {
		SCOPED_TRACE(c.name);
		expectIdsUniqueAndOwnInBlock(type(c.index), type(c.parent).properties().size(), c.block);
	}
}

// The message kind follows from the type code for every field of these types.
TEST_F(MapTypes, MessageKindsFollowTheTypeCodes)
{
	for (const TypeCase& c : kMapTypes)
		for (const auto& p : type(c.index).properties())
			EXPECT_EQ(p->kind, messageKindOf(p->type)) << c.name << " " << p->name;
}

// Fields that the server computes; every other own field is an ordinary one.
const std::pair<TypeIndex, std::set<std::string>> kMapStatusFields[] = {
	{TypeIndex::NetworkMap,
		{"status", "devicesCount", "devicesUnknown", "devicesUp", "devicesPartiallyDown", "devicesDown",
			"devicesAcked"}},
	{TypeIndex::NetworkMapElement, {"label", "linkUsage"}},
	{TypeIndex::DataSource, {"lastValueTime", "lastValue"}},
	{TypeIndex::DiscoverInfo, {"nextScan", "scanning", "scanString", "scanProgress"}},
};

TEST_F(MapTypes, StatusFieldsAreFlaggedAndAllOthersAreConfiguration)
{
	for (const TypeCase& c : kMapTypes) {
		std::set<std::string> status;
		for (const auto& [index, names] : kMapStatusFields)
			if (index == c.index)
				status = names;
		const auto& props = type(c.index).properties();
		for (size_t i = type(c.parent).properties().size(); i < props.size(); i++) {
			uint32_t expected = status.count(props[i]->name) ? PROP_FLAG_STATUS : PROP_FLAG_CONFIG;
			EXPECT_EQ(props[i]->flags, expected) << c.name << " " << props[i]->name;
		}
	}
}

// The fields that registration order puts out of number order: each comes
// between two fields of neighbouring numbers and keeps its own.
TEST_F(MapTypes, OutOfOrderFieldsKeepTheirNumbers)
{
	const struct {
		TypeIndex type;
		const char* field;
		uint32_t key;
		uint32_t keyBefore;
		uint32_t keyAfter;
	} cases[] = {
		{TypeIndex::NetworkMapElement, "linkUsage", 0x105de0, 0x105ddd, 0x105dde},
		{TypeIndex::DiscoverInfo, "blackList", 0x1065ad, 0x10659b, 0x10659d},
	};
	for (const auto& c : cases) {
		const auto& props = type(c.type).properties();
		size_t at = 1;
		while (at + 1 < props.size() && props[at]->name != c.field)
			at++;
		ASSERT_EQ(props[at]->name, c.field);
		EXPECT_EQ(props[at]->key, c.key);
		EXPECT_EQ(props[at - 1]->key, c.keyBefore);
		EXPECT_EQ(props[at + 1]->key, c.keyAfter);
	}
}

TEST_F(MapTypes, DiscoveryRangeIsFollowedByItsHalvesSharingItsStorage)
{
	const auto& props = type(TypeIndex::DiscoverInfo).properties();
	size_t at = 0;
	while (at < props.size() && props[at]->name != "network")
		at++;
	ASSERT_LT(at + 2, props.size());
	EXPECT_EQ(props[at]->type, PROP_IP_RANGE);
	EXPECT_EQ(props[at + 1]->name, "network.first");
	EXPECT_EQ(props[at + 2]->name, "network.second");
	for (size_t i : {at + 1, at + 2}) {
		EXPECT_EQ(props[i]->type, PROP_IP);
		EXPECT_EQ(props[i]->kind, MsgKind::Be32);
	}
	EXPECT_EQ(props[at + 1]->key, 0x106599u);
	EXPECT_EQ(props[at + 2]->key, 0x10659au);

	DiscoverInfo d;
	d.network = {0x0100000a, 0xff00000a};  // 10.0.0.1 .. 10.0.0.255, network order
	zt::message m;
	d.save(m, MASK_READ);
	EXPECT_EQ(m.get<zt::Be32>(0x106599).value, 0x0100000au);
	EXPECT_EQ(m.get<zt::Be32>(0x10659a).value, 0xff00000au);

	DiscoverInfo back;
	back.load(m, MASK_CLIENT);
	EXPECT_EQ(back.network, d.network);
}

// Clients read fields of flags 4 and 2, never internal ones; they set only
// fields of flag 4; the database keeps fields of flags 4 and 0x80000000 and
// never status fields.
TEST_F(MapTypes, MasksSelectWhatIsSentStoredAndAccepted)
{
	struct MaskCase {
		const char* what;
		uint32_t saveMask;
		uint32_t loadMask;
		uint32_t sentFlags;    // fields present in the message
		uint32_t loadedFlags;  // fields taken back from it
	};
	const MaskCase masks[] = {
		{"client read, then client set", MASK_READ, MASK_CLIENT, PROP_FLAG_CONFIG | PROP_FLAG_STATUS, PROP_FLAG_CONFIG},
		{"client set", MASK_CLIENT, MASK_CLIENT, PROP_FLAG_CONFIG, PROP_FLAG_CONFIG},
		{"stored row", MASK_STORE, MASK_STORE, PROP_FLAG_CONFIG | PROP_FLAG_INTERNAL,
			PROP_FLAG_CONFIG | PROP_FLAG_INTERNAL},
	};
	for (const TypeCase& c : kMapTypes) {
		const ObjectInterface& t = type(c.index);
		ref<BaseObject> source = make(c.index);
		perturb(source.get());
		for (const MaskCase& mc : masks) {
			SCOPED_TRACE(std::string(c.name) + ": " + mc.what);
			zt::message m;
			source->save(m, mc.saveMask);
			ref<BaseObject> loaded = t.create();
			loaded->load(m, mc.loadMask);
			for (const auto& p : t.properties()) {
				bool sent = (p->flags & mc.sentFlags) != 0;
				if (p->key != 0) {
					EXPECT_EQ(m.has(p->key), sent) << p->name;
				}
				bool taken = sent && (p->flags & mc.loadedFlags) != 0;
				const BaseObject* expected = taken ? source.get() : t.prototype();
				EXPECT_TRUE(p->equal(loaded.get(), expected)) << p->name;
			}
		}
	}
}

TEST_F(MapTypes, SequencingIsInternalInOrderedTypes)
{
	for (TypeIndex index : {TypeIndex::LinkType, TypeIndex::ChartLine}) {
		ref<BaseObject> o = make(index);
		auto* ordered = dynamic_cast<OrderedObject*>(o.get());
		ASSERT_NE(ordered, nullptr);
		EXPECT_EQ(ordered->nextId, BADID);
		const auto& props = type(index).properties();
		EXPECT_EQ(props[2]->name, "sys-nextID");
		ordered->nextId = 12345;
		zt::message read, row;
		o->save(read, MASK_READ);
		o->save(row, MASK_STORE);
		EXPECT_FALSE(read.has(0xfe0005));
		EXPECT_EQ(row.get<uint32_t>(0xfe0005), 12345u);
	}
}

struct ElementListCase {
	TypeIndex list;
	TypeIndex element;
	bool ordered;
};

TEST_F(MapTypes, ElementListsNameTheirElementTypeAndOrder)
{
	const ElementListCase cases[] = {
		{TypeIndex::NetworkMap, TypeIndex::NetworkMapElement, false},
		{TypeIndex::Panel, TypeIndex::PanelElement, false},
		{TypeIndex::Chart, TypeIndex::ChartLine, true},
	};
	for (const ElementListCase& c : cases) {
		SCOPED_TRACE(type(c.list).name());
		ref<BaseObject> o = make(c.list);
		auto* list = dynamic_cast<ObjectList*>(o.get());
		ASSERT_NE(list, nullptr);
		EXPECT_EQ(list->type, type(c.element).name());
		EXPECT_EQ(list->ordered, c.ordered);
		// Clients see them through the inherited fields.
		zt::message m;
		o->save(m, MASK_READ);
		EXPECT_EQ(m.get<std::string>(0x1007d0), type(c.element).name());
		EXPECT_EQ(m.get<bool>(0x1007d1), c.ordered);
	}
}

// Expected records written out byte by byte: height, width, escapement,
// orientation, weight, the eight one-byte fields, then the face name.
std::string fontRecord(uint8_t height, const char* face)
{
	std::string r;
	r += std::string{char(height), 0, 0, 0};
	r += std::string(12, '\0');
	r += std::string{char(0x90), 0x01, 0, 0};  // weight 400
	r += std::string{0, 0, 0, 1, 0, 0, 0, 0};  // character set 1
	r += face;
	r.resize(60, '\0');
	return r;
}

TEST_F(MapTypes, DefaultFontsAreTheLogfontRecords)
{
	const std::string sansMono9 = fontRecord(9, "Bitstream Vera Sans Mono");
	const std::string sans11 = fontRecord(11, "Bitstream Vera Sans");
	const std::string sans9 = fontRecord(9, "Bitstream Vera Sans");
	EXPECT_EQ(defaultFont(DefaultFont::SansMono9), sansMono9);
	EXPECT_EQ(defaultFont(DefaultFont::Sans11), sans11);
	EXPECT_EQ(defaultFont(DefaultFont::Sans9), sans9);

	const struct {
		TypeIndex type;
		const char* field;
		const std::string& font;
	} fields[] = {
		{TypeIndex::NetworkMap, "deviceFont", sans11},
		{TypeIndex::NetworkMap, "networkFont", sans11},
		{TypeIndex::NetworkMap, "submapFont", sans11},
		{TypeIndex::NetworkMap, "staticFont", sans11},
		{TypeIndex::NetworkMap, "linkFont", sansMono9},
		{TypeIndex::NetworkMapElement, "itemFont", sans11},
	};
	for (const auto& f : fields) {
		ref<BaseObject> o = make(f.type);
		EXPECT_EQ(field(f.type, f.field).toBytes(o.get()), f.font) << f.field;
	}
}

// Nearly every element of a map has the map's font: elements made, loaded
// from their stored rows or from a client's message, and copied for undo,
// share one font record, so that a drawn device holds no font bytes of its
// own; an element set to another font has it alone, and its row and
// messages carry the record byte for byte.
TEST_F(MapTypes, ElementsWithTheDefaultFontShareOneRecord)
{
	constexpr uint32_t kElements = 1000;
	ref<BaseObject> first = make(TypeIndex::NetworkMapElement);
	first->name = "element";
	zt::message row;
	first->save(row, MASK_STORE);
	const std::string flat = row.flatten();
	std::vector<ref<BaseObject>> elements;
	elements.reserve(kElements);
	// Blocks from the heap and those mapped on their own.
	auto heapInUse = [] { return size_t(mallinfo2().uordblks) + size_t(mallinfo2().hblkhd); };
	size_t before = heapInUse();
	for (uint32_t i = 0; i < kElements; i++) {
		ref<BaseObject> e = make(TypeIndex::NetworkMapElement);
		ASSERT_EQ(e->loadFlat(flat, MASK_STORE), zt::ParseError::None);
		elements.push_back(e);
	}
	size_t perElement = (heapInUse() - before) / kElements;
	// The object itself and the allocator's word beside it, rounded up
	// (under the sanitizers their own allocator stands in for the C
	// library's, whose figures this reads).
#if !defined(WARDEX_ADDRESS_SANITIZER) && !defined(WARDEX_THREAD_SANITIZER)
	EXPECT_LE(perElement, sizeof(NetworkMapElement) + 24) << "bytes held per loaded element";
#else
	(void)perElement;
#endif

	const ObjectProperty& font = field(TypeIndex::NetworkMapElement, "itemFont");
	const std::string own = fontRecord(14, "Own Face");
	zt::message set;
	set.insert(font.key, zt::Raw{own});
	elements[0]->load(set, MASK_CLIENT);
	EXPECT_EQ(font.toBytes(elements[0].get()), own);
	EXPECT_EQ(font.toBytes(elements[1].get()), defaultFont(DefaultFont::Sans11)) << "the others keep theirs";
	zt::message saved;
	elements[0]->save(saved, MASK_STORE);
	EXPECT_EQ(saved.get<zt::Raw>(font.key).bytes, own);
	ref<BaseObject> reloaded = make(TypeIndex::NetworkMapElement);
	ASSERT_EQ(reloaded->loadFlat(saved.flatten(), MASK_STORE), zt::ParseError::None);
	EXPECT_EQ(font.toBytes(reloaded.get()), own);
}

TEST_F(MapTypes, NewObjectsHoldTheTableDefaults)
{
	// The font fields' texts show their bytes in upper-case hex.
	using wardex::test::HexDigits;
	using wardex::test::hexText;
	const std::string sans11 = hexText(fontRecord(11, "Bitstream Vera Sans"), HexDigits::Upper);
	const std::string sansMono9 = hexText(fontRecord(9, "Bitstream Vera Sans Mono"), HexDigits::Upper);
	// Every own field starts at zero, false or empty unless this table names
	// it; the texts are those of the field's convertor.
	const DefaultText defaults[] = {
		{TypeIndex::PanelElement, "panelID", "badid"},
		{TypeIndex::PanelElement, "splitShare", "50000"},
		{TypeIndex::PanelElement, "firstID", "badid"},
		{TypeIndex::PanelElement, "secondID", "badid"},
		{TypeIndex::PanelElement, "objID", "badid"},
		{TypeIndex::Panel, "type", "Panel Element"},
		{TypeIndex::Panel, "topElementID", "badid"},
		{TypeIndex::Panel, "titleBars", "yes"},
		{TypeIndex::Link, "masteringType", "simple"},
		{TypeIndex::Link, "masterDevice", "badid"},
		{TypeIndex::Link, "masterInterface", "badid"},
		{TypeIndex::Link, "netMapID", "badid"},
		{TypeIndex::Link, "netMapElementID", "badid"},
		{TypeIndex::Link, "typeID", "badid"},
		{TypeIndex::Link, "history", "yes"},
		{TypeIndex::Link, "txDataSourceID", "badid"},
		{TypeIndex::Link, "rxDataSourceID", "badid"},
		{TypeIndex::LinkType, "thickness", "2"},
		{TypeIndex::NetworkMapElement, "mapID", "badid"},
		{TypeIndex::NetworkMapElement, "type", "item"},
		{TypeIndex::NetworkMapElement, "itemType", "device"},
		{TypeIndex::NetworkMapElement, "itemID", "badid"},
		{TypeIndex::NetworkMapElement, "itemShape", "rectangle"},
		{TypeIndex::NetworkMapElement, "itemFont", sans11.c_str()},
		{TypeIndex::NetworkMapElement, "itemImage", "badid"},
		{TypeIndex::NetworkMapElement, "itemImageScale", "100"},
		{TypeIndex::NetworkMapElement, "linkFrom", "badid"},
		{TypeIndex::NetworkMapElement, "linkTo", "badid"},
		{TypeIndex::NetworkMapElement, "linkID", "badid"},
		{TypeIndex::NetworkMapElement, "linkWidth", "1"},
		{TypeIndex::NetworkMap, "type", "Network Map Element"},
		{TypeIndex::NetworkMap, "defaultZoom", "100"},
		{TypeIndex::NetworkMap, "imageID", "badid"},
		{TypeIndex::NetworkMap, "imageScale", "100"},
		{TypeIndex::NetworkMap, "deviceShape", "rectangle"},
		{TypeIndex::NetworkMap, "deviceFont", sans11.c_str()},
		{TypeIndex::NetworkMap, "networkShape", "rectangle"},
		{TypeIndex::NetworkMap, "networkFont", sans11.c_str()},
		{TypeIndex::NetworkMap, "submapShape", "rectangle"},
		{TypeIndex::NetworkMap, "submapFont", sans11.c_str()},
		{TypeIndex::NetworkMap, "staticShape", "rectangle"},
		{TypeIndex::NetworkMap, "staticFont", sans11.c_str()},
		{TypeIndex::NetworkMap, "linkFont", sansMono9.c_str()},
		{TypeIndex::NetworkMap, "layoutDensity", "40"},
		{TypeIndex::NetworkMap, "layoutQuality", "20"},
		{TypeIndex::NetworkMap, "probeEnabled", "yes"},
		{TypeIndex::NetworkMap, "reportScanning", "yes"},
		{TypeIndex::NetworkMap, "status", "unknown"},
		{TypeIndex::DiscoverInfo, "agentID", "badid"},
		{TypeIndex::DiscoverInfo, "enabled", "yes"},
		{TypeIndex::DiscoverInfo, "netMapID", "badid"},
		{TypeIndex::DiscoverInfo, "network", "0.0.0.0"},
		{TypeIndex::DiscoverInfo, "interval", "3600"},
		{TypeIndex::DiscoverInfo, "namePreference", "DNS, SNMP, NETBIOS, IP"},
		{TypeIndex::DiscoverInfo, "mode", "fast (scan by ping)"},
		{TypeIndex::DiscoverInfo, "typeIdentification", "yes"},
		{TypeIndex::DiscoverInfo, "nextScan", "4294967295"},
		{TypeIndex::DataSource, "enabled", "yes"},
		{TypeIndex::DataSource, "type", "function"},
		{TypeIndex::DataSource, "functionDevice", "badid"},
		{TypeIndex::DataSource, "functionInterval", "30"},
		{TypeIndex::ChartLine, "chartID", "badid"},
		{TypeIndex::ChartLine, "sourceID", "badid"},
		{TypeIndex::ChartLine, "lineStyle", "1 pt"},
		{TypeIndex::ChartLine, "lineOpacity", "30"},
		{TypeIndex::ChartLine, "fillOpacity", "30"},
		{TypeIndex::Chart, "type", "Chart Line"},
		{TypeIndex::Chart, "ordered", "yes"},
	};
	expectDefaultTexts(reg, defaults);
	// Everything else is zero, false or empty (byte forms of only NULs).
	for (const TypeCase& c : kMapTypes) {
		ref<BaseObject> o = make(c.index);
		for (const auto& p : type(c.index).properties()) {
			if (p->name == "sys-id" || p->name == "sys-nextID")
				continue;
			bool named = false;
			for (const DefaultText& d : defaults)
				named = named || (d.index == c.index && p->name == d.field);
			if (named || p->name.find('.') != std::string::npos)
				continue;
			std::string bytes = p->toBytes(o.get());
			EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos) << c.name << " " << p->name;
		}
	}
}

TEST_F(MapTypes, ListFieldsUseTheirConvertors)
{
	DiscoverInfo d;
	// Two ranges, network order: 10.0.0.0/24 and 10.0.0.1-10.0.0.2.
	d.scanNetworks = {0x0000000a, 0xff00000a, 0x0100000a, 0x0200000a};
	const ObjectProperty& scan = field(TypeIndex::DiscoverInfo, "scanNetworks");
	EXPECT_EQ(scan.text(&d), "10.0.0.0/24, 10.0.0.1-10.0.0.2");

	NetworkMap map;
	map.notifyIDs = {7, 9};
	EXPECT_EQ(field(TypeIndex::NetworkMap, "notifyIDs").text(&map), "7, 9");
}

// Which field isEnabled and setEnabled use; the other types are always
// enabled and ignore setEnabled.
struct EnableCase {
	TypeIndex type;
	const char* field;  // null: none
};

TEST_F(MapTypes, EnablingReadsAndWritesItsField)
{
	const EnableCase cases[] = {
		{TypeIndex::NetworkMap, "probeEnabled"},
		{TypeIndex::DataSource, "enabled"},
		{TypeIndex::DiscoverInfo, "enabled"},
		{TypeIndex::PanelElement, nullptr},
		{TypeIndex::Panel, nullptr},
		{TypeIndex::Link, nullptr},
		{TypeIndex::LinkType, nullptr},
		{TypeIndex::NetworkMapElement, nullptr},
		{TypeIndex::ChartLine, nullptr},
		{TypeIndex::Chart, nullptr},
	};
	for (const EnableCase& c : cases) {
		SCOPED_TRACE(type(c.type).name());
		ref<BaseObject> o = make(c.type);
		EXPECT_TRUE(o->isEnabled());
		o->setEnabled(false);
		if (!c.field) {
			EXPECT_TRUE(o->isEnabled());
			for (const auto& p : type(c.type).properties())
				EXPECT_TRUE(p->equal(o.get(), type(c.type).prototype())) << p->name;
			continue;
		}
		bool* flag = static_cast<bool*>(field(c.type, c.field).valueIn(o.get()));
		EXPECT_FALSE(o->isEnabled());
		EXPECT_FALSE(*flag);
		*flag = true;
		EXPECT_TRUE(o->isEnabled());
		o->setEnabled(false);
		o->setEnabled(true);
		EXPECT_TRUE(*flag);
	}
}

TEST_F(MapTypes, SingleTimeDiscoveryIsNotStored)
{
	ref<BaseObject> d = make(TypeIndex::DiscoverInfo);
	EXPECT_TRUE(d->isStored());
	// A client turns it into a single run.
	zt::message m;
	m.insert(0x106597, true);
	d->load(m, MASK_CLIENT);
	EXPECT_FALSE(d->isStored());

	for (const TypeCase& c : kMapTypes) {
		if (c.index != TypeIndex::DiscoverInfo) {
			EXPECT_TRUE(make(c.index)->isStored()) << c.name;
		}
	}
}

}  // namespace
