// Registration of the network-map, panel, chart, data-source and discovery
// types. Fields are added in table order, which is not always id order
// ("Network Map Element" linkUsage, "Discover Info" blackList).
#include "base/schema/map_types.h"

#include <cstring>

#include "base/convert/factories.h"
#include "base/enum/enums.h"
#include "base/object/check.h"
#include "base/schema/field_shorthands.h"
#include "base/schema/registration.h"

namespace {

using schema_fields::STATUS;

using schema_fields::selection;

// A list of address ranges held two addresses per range.
IConvertor* rangeList() { return newListConvertor(newRangeListAdapter(), newIpRangeConvertor(true, true)); }

// Writes value at at, lowest byte first whatever the byte order of the machine: 400 is 0x190,
// stored as 0x90 0x01 0x00 0x00. The record must already reach to at + 4, as the bytes are set by
// index and the record does not grow.
void putI32(Bytes& record, size_t at, int32_t value)
{
	// The shift works on the unsigned form, so a negative value gives its two's complement bytes.
	for (size_t i = 0; i < 4; i++)
		record[at + i] = char((uint32_t(value) >> (8 * i)) & 0xff);
}

// A LOGFONT record: height at 0, weight at 16, character set at 23, the face
// name from 28, NUL-padded; every other byte zero.
Bytes fontRecord(int32_t height, int32_t weight, uint8_t charset, const char* face)
{
	// Starting from zeros gives the padding behind the face name and leaves the parts not set
	// below at zero.
	Bytes record(kFontRecordSize, '\0');
	putI32(record, 0, height);
	putI32(record, 16, weight);
	record[23] = char(charset);
	size_t length = std::strlen(face);
	// Strictly less, so that at least one NUL stays behind the name. The 24 characters of
	// "Bitstream Vera Sans Mono" fill bytes 28 to 51.
	WDX_ASSERT(length < kFontRecordSize - 28);
	// Replaces as many bytes as it puts in, so the record keeps its fixed size.
	record.replace(28, length, face);
	return record;
}

// The registered name of a list type's elements, taken from the element
// type's own interface so that it always equals the registered name. The
// element type is registered before its list type.
template <class Element>
std::string elementTypeName()
{
	// An object base must be current whenever this runs. The constructors of Panel, NetworkMap and
	// Chart call it, so the same holds for making any of those objects.
	WDX_ASSERT(ObjectBase::current() != nullptr);
	// A throwaway element, made on each call just to reach its interface. Element needs a default
	// constructor, and that constructor must not make the list type in turn, or the two would call
	// each other without end.
	const Element element;
	const ObjectInterface* iface = element.getInterface();
	WDX_ASSERT(iface != nullptr);
	// Returned as a string of its own, so the caller holds nothing that belongs to the local
	// element.
	return iface->name();
}

}  // namespace

// Hands out a reference to one shared record per font. The records are function statics, so the
// reference stays good after the call, and first calls from several threads at once still build
// them only once.
const SharedBytes& defaultFont(DefaultFont which)
{
	// The first call builds all three records, whichever one is asked for. They differ only in
	// height and face: weight 400 and character set 1 are common to them.
	static const SharedBytes sansMono9(fontRecord(9, 400, 1, "Bitstream Vera Sans Mono"));
	static const SharedBytes sans11(fontRecord(11, 400, 1, "Bitstream Vera Sans"));
	static const SharedBytes sans9(fontRecord(9, 400, 1, "Bitstream Vera Sans"));
	switch (which) {
	case DefaultFont::SansMono9:
		return sansMono9;
	case DefaultFont::Sans11:
		return sans11;
	case DefaultFont::Sans9:
		return sans9;
	}
	// Reached only with a value outside the three cases above. The switch has no default label, so
	// a compiler can warn when a new enumerator is not handled.
	return sans11;
}

// Sets what kind of elements the list holds and that their order carries no meaning. Needs a
// current object base in which "Panel Element" is already registered, because the name is read
// from that type's interface.
Panel::Panel()
{
	type = elementTypeName<PanelElement>();
	ordered = false;
}

// An element starts with the same font record that a map uses for its devices, networks, submaps
// and static items, whether or not itemUseFont is set.
NetworkMapElement::NetworkMapElement() : itemFont(defaultFont(DefaultFont::Sans11)) {}

// Links alone start with the smaller fixed-width font; the other four start with the 11 high sans
// font. As in Panel, the element type has to be registered before a map is made.
NetworkMap::NetworkMap()
	: deviceFont(defaultFont(DefaultFont::Sans11)),
	  networkFont(defaultFont(DefaultFont::Sans11)),
	  submapFont(defaultFont(DefaultFont::Sans11)),
	  staticFont(defaultFont(DefaultFont::Sans11)),
	  linkFont(defaultFont(DefaultFont::SansMono9))
{
	// This makes a NetworkMapElement, which fetches its default font but never makes a map, so the
	// constructors do not loop.
	type = elementTypeName<NetworkMapElement>();
	ordered = false;
}

// Unlike Panel and NetworkMap, a chart is an ordered list, so the sequence of its lines is part of
// its content. "Chart Line" must be registered before a chart is made.
Chart::Chart()
{
	type = elementTypeName<ChartLine>();
	ordered = true;
}

// Shows the pattern the other registrations follow: registerType() gets a factory, the parent's
// interface, the type number, the name and the index, and the interface it returns then takes the
// fields one by one. The parent is looked up before registerType() runs, so it has to be
// registered earlier.
void registerPanelElement(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new PanelElement; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::PanelElement), "Panel Element", TypeIndex::PanelElement);
	// Field ids count up from the start of the type's block, here 0x104a38, which is 0x100000 +
	// 19000. The block of "Panel" starts 1000 higher at 0x104e20, so a block has room for the
	// numbers 0 to 999 before it runs into the next.
	t->addObjectId("panelID", &PanelElement::panelID, 0x104a38);
	t->addBool("split", &PanelElement::split, 0x104a39);
	t->addNumber("splitType", &PanelElement::splitType, 0x104a3a);
	t->addNumber("splitShare", &PanelElement::splitShare, 0x104a3b);
	t->addObjectId("firstID", &PanelElement::firstID, 0x104a3c);
	t->addObjectId("secondID", &PanelElement::secondID, 0x104a3d);
	t->addObjectId("objID", &PanelElement::objID, 0x104a3e);
	t->addRaw("objMeta", &PanelElement::objMeta, 0x104a3f);
}

void registerPanel(ObjectBase& reg)
{
	// The factory runs Panel's constructor, which asks for the interface of PanelElement, so
	// registerPanelElement() has to come before any panel is made.
	ObjectInterface* t = reg.registerType([] { return new Panel; }, reg.at(TypeIndex::ObjectList),
		typeNumberOf(TypeIndex::Panel), "Panel", TypeIndex::Panel);
	t->addObjectId("topElementID", &Panel::topElementID, 0x104e20);
	t->addString("admin", &Panel::admin, 0x104e21);
	t->addBool("locked", &Panel::locked, 0x104e22);
	t->addBool("titleBars", &Panel::titleBars, 0x104e23);
}

void registerLink(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new Link; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Link), "Link", TypeIndex::Link);
	// The arguments behind the id go by position: property type, convertor, flags. PROP_U32 must
	// therefore be written out to reach the convertor, which shows the number by its name in the
	// enumeration.
	t->addNumber("masteringType", &Link::masteringType, 0x1055f0, PROP_U32, selection(EnumId::MasteringTypeEnum));
	t->addObjectId("masterDevice", &Link::masterDevice, 0x1055f1);
	t->addObjectId("masterInterface", &Link::masterInterface, 0x1055f2);
	// A 64-bit field, as a speed may pass 4294967295, the most a 32-bit number holds. "Link Type"
	// does the same for snmpSpeed.
	t->addNumber64("speed", &Link::speed, 0x1055f3);
	t->addObjectId("netMapID", &Link::netMapID, 0x1055f4);
	t->addObjectId("netMapElementID", &Link::netMapElementID, 0x1055f5);
	t->addObjectId("typeID", &Link::typeID, 0x1055f6);
	t->addBool("history", &Link::history, 0x1055f7);
	t->addObjectId("txDataSourceID", &Link::txDataSourceID, 0x1055f8);
	t->addObjectId("rxDataSourceID", &Link::rxDataSourceID, 0x1055f9);
}

void registerLinkType(ObjectBase& reg)
{
	// The parent is BaseObject, as for "Chart Line", while "Link" and the other types here that
	// are not lists take Root.
	ObjectInterface* t = reg.registerType([] { return new LinkType; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::LinkType), "Link Type", TypeIndex::LinkType);
	t->addNumber("style", &LinkType::style, 0x1059d8);
	t->addNumber("thickness", &LinkType::thickness, 0x1059d9);
	t->addNumber("snmpType", &LinkType::snmpType, 0x1059da);
	t->addNumber64("snmpSpeed", &LinkType::snmpSpeed, 0x1059db);
}

// One flat table serves all kinds of element: each object carries the item fields and the link
// fields side by side, whatever its type says.
void registerNetworkMapElement(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new NetworkMapElement; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::NetworkMapElement), "Network Map Element", TypeIndex::NetworkMapElement);
	t->addObjectId("mapID", &NetworkMapElement::mapID, 0x105dc0);
	// addString() has no place for a convertor, so the flags follow the property type directly.
	// addNumber() needs a nullptr there when only the flag is wanted, as for linkUsage below.
	t->addString("label", &NetworkMapElement::label, 0x105dc1, PROP_STRING, STATUS);
	t->addNumber("type", &NetworkMapElement::type, 0x105dc2, PROP_U32, selection(EnumId::ElementTypeEnum));
	t->addNumber("itemType", &NetworkMapElement::itemType, 0x105dc3, PROP_U32, selection(EnumId::ItemTypeEnum));
	t->addObjectId("itemID", &NetworkMapElement::itemID, 0x105dc4);
	t->addNumber("itemX", &NetworkMapElement::itemX, 0x105dc5);
	t->addNumber("itemY", &NetworkMapElement::itemY, 0x105dc6);
	t->addNumber("labelRefreshInterval", &NetworkMapElement::labelRefreshInterval, 0x105dc7);
	// Ten switches come first, then their values in the same order. The colors lie ten ids apart:
	// itemUseUpColor 0x105dc8 goes with itemUpColor 0x105dd2. From itemUseShape on the distance is
	// nine, because the value for itemUseLabel is label, registered above.
	t->addBool("itemUseUpColor", &NetworkMapElement::itemUseUpColor, 0x105dc8);
	t->addBool("itemUseDownPartialColor", &NetworkMapElement::itemUseDownPartialColor, 0x105dc9);
	t->addBool("itemUseDownCompleteColor", &NetworkMapElement::itemUseDownCompleteColor, 0x105dca);
	t->addBool("itemUseUnknownColor", &NetworkMapElement::itemUseUnknownColor, 0x105dcb);
	t->addBool("itemUseAckedColor", &NetworkMapElement::itemUseAckedColor, 0x105dcc);
	t->addBool("itemUseLabel", &NetworkMapElement::itemUseLabel, 0x105dcd);
	t->addBool("itemUseShape", &NetworkMapElement::itemUseShape, 0x105dce);
	t->addBool("itemUseFont", &NetworkMapElement::itemUseFont, 0x105dcf);
	t->addBool("itemUseImage", &NetworkMapElement::itemUseImage, 0x105dd0);
	t->addBool("itemUseImageScale", &NetworkMapElement::itemUseImageScale, 0x105dd1);
	// Colors are kept as numbers; PROP_COLOR in place of PROP_U32 is what marks them as colors.
	t->addNumber("itemUpColor", &NetworkMapElement::itemUpColor, 0x105dd2, PROP_COLOR);
	t->addNumber("itemDownPartialColor", &NetworkMapElement::itemDownPartialColor, 0x105dd3, PROP_COLOR);
	t->addNumber("itemDownCompleteColor", &NetworkMapElement::itemDownCompleteColor, 0x105dd4, PROP_COLOR);
	t->addNumber("itemUnknownColor", &NetworkMapElement::itemUnknownColor, 0x105dd5, PROP_COLOR);
	t->addNumber("itemAckedColor", &NetworkMapElement::itemAckedColor, 0x105dd6, PROP_COLOR);
	t->addNumber("itemShape", &NetworkMapElement::itemShape, 0x105dd7, PROP_U32, selection(EnumId::ShapeEnum));
	// The font is a raw block of bytes, by default the record made by fontRecord(), so its layout
	// is not checked or translated field by field here.
	t->addRaw("itemFont", &NetworkMapElement::itemFont, 0x105dd8);
	t->addObjectId("itemImage", &NetworkMapElement::itemImage, 0x105dd9);
	t->addNumber("itemImageScale", &NetworkMapElement::itemImageScale, 0x105dda);
	t->addObjectId("linkFrom", &NetworkMapElement::linkFrom, 0x105ddb);
	t->addObjectId("linkTo", &NetworkMapElement::linkTo, 0x105ddc);
	t->addObjectId("linkID", &NetworkMapElement::linkID, 0x105ddd);
	// Number 32 of the block, registered between 29 and 30.
	t->addNumber("linkUsage", &NetworkMapElement::linkUsage, 0x105de0, PROP_U32, nullptr, STATUS);
	// Back to numbers 30 and 31. Moving a line changes the table order but not the id, so the two
	// have to be looked after separately.
	t->addBool("linkUseWidth", &NetworkMapElement::linkUseWidth, 0x105dde);
	// The id after this one, 0x105de0, is taken by linkUsage; the first free number at the end of
	// the block is 33, 0x105de1.
	t->addNumber("linkWidth", &NetworkMapElement::linkWidth, 0x105ddf);
}

void registerNetworkMap(ObjectBase& reg)
{
	// The map's constructor needs the interface of NetworkMapElement, so
	// registerNetworkMapElement() has to come before any map is made.
	ObjectInterface* t = reg.registerType([] { return new NetworkMap; }, reg.at(TypeIndex::ObjectList),
		typeNumberOf(TypeIndex::NetworkMap), "Network Map", TypeIndex::NetworkMap);
	t->addBool("locked", &NetworkMap::locked, 0x1061a8);
	t->addNumber("defaultZoom", &NetworkMap::defaultZoom, 0x1061a9);
	t->addObjectId("imageID", &NetworkMap::imageID, 0x1061aa);
	t->addNumber("imageScale", &NetworkMap::imageScale, 0x1061ab);
	t->addBool("imageTile", &NetworkMap::imageTile, 0x1061ac);
	t->addNumber("labelRefreshInterval", &NetworkMap::labelRefreshInterval, 0x1061ad);
	t->addBool("colorVisible", &NetworkMap::colorVisible, 0x1061ae);
	t->addBool("deviceVisible", &NetworkMap::deviceVisible, 0x1061af);
	t->addBool("networkVisible", &NetworkMap::networkVisible, 0x1061b0);
	t->addBool("submapVisible", &NetworkMap::submapVisible, 0x1061b1);
	t->addBool("staticVisible", &NetworkMap::staticVisible, 0x1061b2);
	t->addBool("linkVisible", &NetworkMap::linkVisible, 0x1061b3);
	// Numbers 12 to 42 are switches and 43 to 73 their values, in the same order and always 31
	// apart: useBackgroundColor 0x1061b4 goes with backgroundColor 0x1061d3. A new pair put
	// anywhere in between would break this spacing.
	t->addBool("useBackgroundColor", &NetworkMap::useBackgroundColor, 0x1061b4);
	t->addBool("useUpColor", &NetworkMap::useUpColor, 0x1061b5);
	t->addBool("useDownPartialColor", &NetworkMap::useDownPartialColor, 0x1061b6);
	t->addBool("useDownCompleteColor", &NetworkMap::useDownCompleteColor, 0x1061b7);
	t->addBool("useUnknownColor", &NetworkMap::useUnknownColor, 0x1061b8);
	t->addBool("useAckedColor", &NetworkMap::useAckedColor, 0x1061b9);
	t->addBool("useNetworkColor", &NetworkMap::useNetworkColor, 0x1061ba);
	t->addBool("useSubmapColor", &NetworkMap::useSubmapColor, 0x1061bb);
	t->addBool("useSubmapUpColor", &NetworkMap::useSubmapUpColor, 0x1061bc);
	t->addBool("useSubmapDownPartialColor", &NetworkMap::useSubmapDownPartialColor, 0x1061bd);
	t->addBool("useSubmapDownCompleteColor", &NetworkMap::useSubmapDownCompleteColor, 0x1061be);
	t->addBool("useSubmapAckedColor", &NetworkMap::useSubmapAckedColor, 0x1061bf);
	t->addBool("useStaticColor", &NetworkMap::useStaticColor, 0x1061c0);
	t->addBool("useLinkColor", &NetworkMap::useLinkColor, 0x1061c1);
	t->addBool("useLinkLabelColor", &NetworkMap::useLinkLabelColor, 0x1061c2);
	t->addBool("useLinkFullColor", &NetworkMap::useLinkFullColor, 0x1061c3);
	// Numbers 28 and 59 of the block are not used.
	t->addBool("useDeviceLabel", &NetworkMap::useDeviceLabel, 0x1061c5);
	// The spacing of 31 holds for labels, shapes, fonts and thickness as well: useDeviceShape
	// 0x1061c6 goes with deviceShape 0x1061e5.
	t->addBool("useDeviceShape", &NetworkMap::useDeviceShape, 0x1061c6);
	t->addBool("useDeviceFont", &NetworkMap::useDeviceFont, 0x1061c7);
	t->addBool("useNetworkLabel", &NetworkMap::useNetworkLabel, 0x1061c8);
	t->addBool("useNetworkShape", &NetworkMap::useNetworkShape, 0x1061c9);
	t->addBool("useNetworkFont", &NetworkMap::useNetworkFont, 0x1061ca);
	t->addBool("useSubmapLabel", &NetworkMap::useSubmapLabel, 0x1061cb);
	t->addBool("useSubmapShape", &NetworkMap::useSubmapShape, 0x1061cc);
	t->addBool("useSubmapFont", &NetworkMap::useSubmapFont, 0x1061cd);
	t->addBool("useStaticShape", &NetworkMap::useStaticShape, 0x1061ce);
	t->addBool("useStaticFont", &NetworkMap::useStaticFont, 0x1061cf);
	t->addBool("useLinkLabel", &NetworkMap::useLinkLabel, 0x1061d0);
	t->addBool("useLinkFont", &NetworkMap::useLinkFont, 0x1061d1);
	t->addBool("useLinkThickness", &NetworkMap::useLinkThickness, 0x1061d2);
	// First of the values, number 43. The colors run to linkFullColor, number 58.
	t->addNumber("backgroundColor", &NetworkMap::backgroundColor, 0x1061d3, PROP_COLOR);
	t->addNumber("upColor", &NetworkMap::upColor, 0x1061d4, PROP_COLOR);
	t->addNumber("downPartialColor", &NetworkMap::downPartialColor, 0x1061d5, PROP_COLOR);
	t->addNumber("downCompleteColor", &NetworkMap::downCompleteColor, 0x1061d6, PROP_COLOR);
	t->addNumber("unknownColor", &NetworkMap::unknownColor, 0x1061d7, PROP_COLOR);
	t->addNumber("ackedColor", &NetworkMap::ackedColor, 0x1061d8, PROP_COLOR);
	t->addNumber("networkColor", &NetworkMap::networkColor, 0x1061d9, PROP_COLOR);
	t->addNumber("submapColor", &NetworkMap::submapColor, 0x1061da, PROP_COLOR);
	t->addNumber("submapUpColor", &NetworkMap::submapUpColor, 0x1061db, PROP_COLOR);
	t->addNumber("submapDownPartialColor", &NetworkMap::submapDownPartialColor, 0x1061dc, PROP_COLOR);
	t->addNumber("submapDownCompleteColor", &NetworkMap::submapDownCompleteColor, 0x1061dd, PROP_COLOR);
	t->addNumber("submapAckedColor", &NetworkMap::submapAckedColor, 0x1061de, PROP_COLOR);
	t->addNumber("staticColor", &NetworkMap::staticColor, 0x1061df, PROP_COLOR);
	t->addNumber("linkColor", &NetworkMap::linkColor, 0x1061e0, PROP_COLOR);
	t->addNumber("linkLabelColor", &NetworkMap::linkLabelColor, 0x1061e1, PROP_COLOR);
	t->addNumber("linkFullColor", &NetworkMap::linkFullColor, 0x1061e2, PROP_COLOR);
	// Number 60: the unused 59 lies 31 above the unused 28, so leaving out both keeps switches and
	// values in step.
	t->addString("deviceLabel", &NetworkMap::deviceLabel, 0x1061e4);
	t->addNumber("deviceShape", &NetworkMap::deviceShape, 0x1061e5, PROP_U32, selection(EnumId::ShapeEnum));
	t->addRaw("deviceFont", &NetworkMap::deviceFont, 0x1061e6);
	t->addString("networkLabel", &NetworkMap::networkLabel, 0x1061e7);
	t->addNumber("networkShape", &NetworkMap::networkShape, 0x1061e8, PROP_U32, selection(EnumId::ShapeEnum));
	t->addRaw("networkFont", &NetworkMap::networkFont, 0x1061e9);
	t->addString("submapLabel", &NetworkMap::submapLabel, 0x1061ea);
	t->addNumber("submapShape", &NetworkMap::submapShape, 0x1061eb, PROP_U32, selection(EnumId::ShapeEnum));
	t->addRaw("submapFont", &NetworkMap::submapFont, 0x1061ec);
	// Static items have a shape and a font but no label field, in the switches as well as here,
	// which is why this group is one shorter than those of devices, networks and submaps.
	t->addNumber("staticShape", &NetworkMap::staticShape, 0x1061ed, PROP_U32, selection(EnumId::ShapeEnum));
	t->addRaw("staticFont", &NetworkMap::staticFont, 0x1061ee);
	t->addString("linkLabel", &NetworkMap::linkLabel, 0x1061ef);
	t->addRaw("linkFont", &NetworkMap::linkFont, 0x1061f0);
	// Last of the values, number 73, paired with useLinkThickness at 0x1061d2. The ids from here
	// on have no switch 31 below them that belongs to them.
	t->addNumber("linkThickness", &NetworkMap::linkThickness, 0x1061f1);
	t->addNumber("layoutDensity", &NetworkMap::layoutDensity, 0x1061f2);
	t->addNumber("layoutQuality", &NetworkMap::layoutQuality, 0x1061f3);
	t->addBool("probeEnabled", &NetworkMap::probeEnabled, 0x1061f4);
	t->addNumber("probeInterval", &NetworkMap::probeInterval, 0x1061f5);
	t->addNumber("probeTimeout", &NetworkMap::probeTimeout, 0x1061f6);
	t->addNumber("probeDownCount", &NetworkMap::probeDownCount, 0x1061f7);
	t->addBool("notifyUse", &NetworkMap::notifyUse, 0x1061f8);
	t->addNumberList("notifyIDs", &NetworkMap::notifyIDs, 0x1061f9);
	t->addBool("reportScanning", &NetworkMap::reportScanning, 0x1061fa);
	// The only field of this table with both a convertor and the STATUS flag. It and the device
	// counts after it carry the flag; the fields above do not.
	t->addNumber("status", &NetworkMap::status, 0x1061fb, PROP_U32, selection(EnumId::DeviceStatusEnum), STATUS);
	t->addNumber("devicesCount", &NetworkMap::devicesCount, 0x1061fc, PROP_U32, nullptr, STATUS);
	t->addNumber("devicesUnknown", &NetworkMap::devicesUnknown, 0x1061fd, PROP_U32, nullptr, STATUS);
	t->addNumber("devicesUp", &NetworkMap::devicesUp, 0x1061fe, PROP_U32, nullptr, STATUS);
	t->addNumber("devicesPartiallyDown", &NetworkMap::devicesPartiallyDown, 0x1061ff, PROP_U32, nullptr, STATUS);
	// The ids run on without a gap: 0x106200 follows 0x1061ff and is number 88 of the block.
	t->addNumber("devicesDown", &NetworkMap::devicesDown, 0x106200, PROP_U32, nullptr, STATUS);
	t->addNumber("devicesAcked", &NetworkMap::devicesAcked, 0x106201, PROP_U32, nullptr, STATUS);
}

void registerDiscoverInfo(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new DiscoverInfo; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::DiscoverInfo), "Discover Info", TypeIndex::DiscoverInfo);
	// The list holds a first and a last address for each range, so three ranges are six entries.
	// The convertor from rangeList() joins them in pairs; without it the entries would not be read
	// as ranges.
	t->addAddressList("scanNetworks", &DiscoverInfo::scanNetworks, 0x106590, PROP_IP_LIST, rangeList());
	t->addObjectId("agentID", &DiscoverInfo::agentID, 0x106591);
	t->addBool("addToAuto", &DiscoverInfo::addToAuto, 0x106592);
	t->addNumber("hops", &DiscoverInfo::hops, 0x106593);
	t->addNumber("maxSimultaneous", &DiscoverInfo::maxSimultaneous, 0x106594);
	// Numbers 5 and 12 of the block are not used.
	t->addBool("enabled", &DiscoverInfo::enabled, 0x106596);
	t->addBool("singleTime", &DiscoverInfo::singleTime, 0x106597);
	t->addObjectId("netMapID", &DiscoverInfo::netMapID, 0x106598);
	// One member that takes two ids, numbers 9 and 10, so the next field goes on at 0x10659b.
	t->addRange("network", &DiscoverInfo::network, 0x106599, 0x10659a);
	t->addNumber("interval", &DiscoverInfo::interval, 0x10659b);
	// Number 29 of the block, registered between 11 and 13.
	t->addString("blackList", &DiscoverInfo::blackList, 0x1065ad);
	// Goes on at number 13, 0x10659d; the id before it, 0x10659c, stays free.
	t->addNumber("namePreference", &DiscoverInfo::namePreference, 0x10659d, PROP_U32,
		selection(EnumId::NamePreferenceEnum));
	t->addNumber("mode", &DiscoverInfo::mode, 0x10659e, PROP_U32, selection(EnumId::DiscoverModeEnum));
	t->addBool("typeIdentification", &DiscoverInfo::typeIdentification, 0x10659f);
	t->addNumberList("probeIDs", &DiscoverInfo::probeIDs, 0x1065a0);
	t->addNumberList("typeIDs", &DiscoverInfo::typeIDs, 0x1065a1);
	t->addBool("addNetworks", &DiscoverInfo::addNetworks, 0x1065a2);
	t->addBool("addLinks", &DiscoverInfo::addLinks, 0x1065a3);
	t->addBool("layer2", &DiscoverInfo::layer2, 0x1065a4);
	t->addBool("ppp", &DiscoverInfo::ppp, 0x1065a5);
	t->addBool("graphServices", &DiscoverInfo::graphServices, 0x1065a6);
	t->addBool("graphLinks", &DiscoverInfo::graphLinks, 0x1065a7);
	t->addBool("addServiceLess", &DiscoverInfo::addServiceLess, 0x1065a8);
	// From here to the end the fields carry STATUS. For a bool or a string the flag comes right
	// after the property type, for a number after the convertor.
	t->addNumber("nextScan", &DiscoverInfo::nextScan, 0x1065a9, PROP_U32, nullptr, STATUS);
	t->addBool("scanning", &DiscoverInfo::scanning, 0x1065aa, PROP_BOOL, STATUS);
	t->addString("scanString", &DiscoverInfo::scanString, 0x1065ab, PROP_STRING, STATUS);
	// Number 28, but not the highest: blackList above has 29, so a field added at the end of the
	// block starts at 30, 0x1065ae.
	t->addNumber("scanProgress", &DiscoverInfo::scanProgress, 0x1065ac, PROP_U32, nullptr, STATUS);
}

void registerDataSource(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new DataSource; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::DataSource), "Data Source", TypeIndex::DataSource);
	t->addBool("enabled", &DataSource::enabled, 0x10bf68);
	// The number is stored, and the enumeration supplies the name shown for it.
	t->addNumber("type", &DataSource::type, 0x10bf69, PROP_U32, selection(EnumId::DataSourceTypeEnum));
	t->addString("unit", &DataSource::unit, 0x10bf6a);
	// Four separate keep times, one for the raw values and one each for the 10 minute, 2 hour and
	// 1 day steps, with ids in that order.
	t->addNumber("keepTimeRaw", &DataSource::keepTimeRaw, 0x10bf6b);
	t->addNumber("keepTime10min", &DataSource::keepTime10min, 0x10bf6c);
	t->addNumber("keepTime2hour", &DataSource::keepTime2hour, 0x10bf6d);
	t->addNumber("keepTime1day", &DataSource::keepTime1day, 0x10bf6e);
	t->addObjectId("functionDevice", &DataSource::functionDevice, 0x10bf6f);
	t->addString("functionCode", &DataSource::functionCode, 0x10bf70);
	t->addNumber("functionInterval", &DataSource::functionInterval, 0x10bf71);
	// The last value and its time are the two STATUS fields of this type; the ones above are
	// registered without the flag. The value itself is text, the time a number.
	t->addNumber("lastValueTime", &DataSource::lastValueTime, 0x10bf72, PROP_U32, nullptr, STATUS);
	t->addString("lastValue", &DataSource::lastValue, 0x10bf73, PROP_STRING, STATUS);
}

void registerChartLine(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new ChartLine; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::ChartLine), "Chart Line", TypeIndex::ChartLine);
	// The line names its chart and its data source by object id.
	t->addObjectId("chartID", &ChartLine::chartID, 0x10c350);
	t->addObjectId("sourceID", &ChartLine::sourceID, 0x10c351);
	t->addNumber("lineStyle", &ChartLine::lineStyle, 0x10c352, PROP_U32, selection(EnumId::LineStyleEnum));
	// Color and opacity are separate numbers for the line and again for the fill, so changing one
	// color leaves its opacity as it was.
	t->addNumber("lineColor", &ChartLine::lineColor, 0x10c353, PROP_COLOR);
	t->addNumber("lineOpacity", &ChartLine::lineOpacity, 0x10c354);
	t->addNumber("fillColor", &ChartLine::fillColor, 0x10c355, PROP_COLOR);
	t->addNumber("fillOpacity", &ChartLine::fillOpacity, 0x10c356);
}

// No fields of its own: a chart is its ordered list of lines.
void registerChart(ObjectBase& reg)
{
	// The returned interface is dropped, as there is no field to add to it. The factory runs
	// Chart's constructor, so registerChartLine() has to come before any chart is made.
	reg.registerType([] { return new Chart; }, reg.at(TypeIndex::ObjectList), typeNumberOf(TypeIndex::Chart), "Chart",
		TypeIndex::Chart);
}
