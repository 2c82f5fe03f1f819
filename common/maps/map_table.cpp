// One row per map type. A type whose rules come with a later layer keeps the
// refusing default for those hooks; stored objects of such a type are taken
// as they are at load (load Accept), so none is lost at start.
#include "common/maps/map_table.h"

#include <iterator>

#include "base/schema/config_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"

namespace {

// Pairs a type with its rules; the type is stored as an index and turned into its interface only
// when rulesOf searches.
struct MapRow {
	TypeIndex type;
	MapRules rules;
};

// The cast is unchecked, so this test may stand only in the Tool row, where every object handed to
// it is a Tool.
bool toolIsBuiltin(const BaseObject* object) { return static_cast<const Tool*>(object)->builtin; }

constexpr uint32_t kBuiltinSource = 0;  // DataSourceTypeEnum "builtin"
// Built-in is decided by the source's own type field, not by a flag as for tools: type 0 is
// built-in, type 1 is not. The cast needs a DataSource, so only that row may name this test.
bool sourceIsBuiltin(const BaseObject* object)
{
	return static_cast<const DataSource*>(object)->type == kBuiltinSource;
}

// A field that a row leaves out keeps its MapRules default: Network names add and set, so its
// remove rule stays the default one. Designated initializers must follow the order in which
// MapRules declares its fields, or the row does not compile. A row with Rule::NotBuiltin also
// supplies isBuiltin, as Tool and DataSource do. Guarded commands are listed singly: Device names
// 1 to 5 and 8 to 10, which leaves 6 and 7 out.
const MapRow kMapRows[] = {
	{TypeIndex::ServerConfiguration, {.deltaNotify = true, .hasNotes = false, .load = Rule::Accept}},
	{TypeIndex::Tool,
		{.load = Rule::Accept, .set = Rule::Accept, .remove = Rule::NotBuiltin, .isBuiltin = toolIsBuiltin}},
	{TypeIndex::File, {.logsChanges = false, .persistent = false, .load = Rule::Accept, .set = Rule::Accept}},
	{TypeIndex::Note, {.hasNotes = false}},
	{TypeIndex::SnmpProfile, {.add = Rule::Accept, .set = Rule::Accept, .remove = Rule::Accept}},
	{TypeIndex::Agent, {.load = Rule::Accept}},
	{TypeIndex::SyslogRule, {.ordered = true, .remove = Rule::Accept, .move = Rule::Accept}},
	{TypeIndex::SnmpTrapRule,
		{.ordered = true, .add = Rule::Accept, .set = Rule::Accept, .remove = Rule::Accept, .move = Rule::Accept}},
	{TypeIndex::Notification,
		{.guardedCommands = {1}, .load = Rule::Accept, .add = Rule::UniqueName, .set = Rule::UniqueName}},
	{TypeIndex::Function, {.load = Rule::Accept}},
	{TypeIndex::MibNode, {.set = Rule::Accept}},
	{TypeIndex::AddressList, {.add = Rule::UniqueName}},
	{TypeIndex::DeviceGroup, {.add = Rule::Accept, .set = Rule::Accept, .remove = Rule::Accept}},
	{TypeIndex::DeviceType, {.ordered = true, .add = Rule::Accept, .set = Rule::Accept, .move = Rule::Accept}},
	{TypeIndex::Device, {.deltaNotify = true, .guardedCommands = {1, 2, 3, 4, 5, 8, 9, 10}, .load = Rule::Accept}},
	{TypeIndex::Network, {.add = Rule::Accept, .set = Rule::Accept}},
	{TypeIndex::Service, {.deltaNotify = true, .load = Rule::Accept}},
	{TypeIndex::Probe, {.load = Rule::Accept}},
	{TypeIndex::Link, {.load = Rule::Accept}},
	{TypeIndex::LinkType,
		{.ordered = true, .add = Rule::Accept, .set = Rule::Accept, .remove = Rule::Accept, .move = Rule::Accept}},
	{TypeIndex::NetworkMap,
		{.deltaNotify = true, .logsChanges = false, .guardedCommands = {32, 33}, .add = Rule::UniqueName}},
	{TypeIndex::NetworkMapElement, {.deltaNotify = true, .logsChanges = false, .load = Rule::Accept}},
	{TypeIndex::DiscoverInfo, {.load = Rule::Accept, .remove = Rule::Accept}},
	{TypeIndex::DataSource,
		{.deltaNotify = true, .load = Rule::Accept, .remove = Rule::NotBuiltin, .isBuiltin = sourceIsBuiltin}},
	{TypeIndex::Chart, {.add = Rule::UniqueName, .set = Rule::UniqueName}},
	{TypeIndex::ChartLine,
		{.ordered = true, .add = Rule::Accept, .set = Rule::Accept, .remove = Rule::Accept, .move = Rule::Accept}},
};

}  // namespace

// Finds the row by comparing interface pointers, one row after another, so the first row of a type
// wins and a second would never be read. The reference returned points into static storage, so a
// map may keep it.
const MapRules& rulesOf(const ObjectInterface* iface)
{
	// Static because it is returned by reference; a type such as RemoteAction, which has no row,
	// ends up here.
	static const MapRules refusing;
	for (const MapRow& row : kMapRows)
		if (typeInterface(row.type) == iface)
			return row.rules;
	return refusing;
}
