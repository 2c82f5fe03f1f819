// Registration of the notification, action, function, SNMP-profile, rule,
// MIB, address-list and MAC-mapping types. Fields are added in the tables'
// order; where an id breaks the rising order, the table fixes it so.
#include "base/schema/rule_types.h"

#include "base/convert/factories.h"
#include "base/enum/enums.h"
#include "base/schema/field_shorthands.h"
#include "base/schema/registration.h"

namespace {

using schema_fields::selection;

// The registered name of an element type, asked of a temporary element so
// that a list's `type` always equals the name in the registry in force.
template <class Element>
std::string elementTypeNameOrEmpty()
{
	// With no registry in force there is no name to ask for. The list then starts with an empty
	// `type`, and nothing in this code fills it in later.
	if (!ObjectBase::current())
		return {};
	// The element is built only to be asked for its interface; the ref releases it on return.
	ref<BaseObject> probe(new Element);
	const ObjectInterface* iface = probe->getInterface();
	// An element whose type is not registered yet has no interface, so this case also ends in an
	// empty name instead of a null dereference.
	return iface ? iface->name() : std::string();
}

}  // namespace

// --- runtime members ---

void SyslogRule::loaded(uint32_t mask)
{
	(void)mask;
	// The mask is not needed to tell whether the pattern was loaded: the update compares the texts
	// itself, so an unchanged pattern costs a comparison and no compile.
	updateCompiledRegexp();
}

// `compiled_` is not a registered field, so it is carried over here by hand. A source of another
// class simply leaves this rule's own compiled form in place for the final update to judge.
void SyslogRule::copyFrom(const BaseObject& other)
{
	// Has to come first: the update at the end reads `regexp` and `regexpSet`, which must already
	// hold the copied values.
	OrderedObject::copyFrom(other);
	// A compiled expression never changes: sharing the source's saves a
	// compile when the pattern is the same.
	if (auto* rule = dynamic_cast<const SyslogRule*>(&other))
		compiled_ = rule->compiled_;
	// Still needed after sharing, since the source may have been changed directly without an
	// update. If its `regexp` is "b" while its compiled form is still of "a", the patterns differ
	// and "b" is compiled here. It also drops the shared form when `regexpSet` is off.
	updateCompiledRegexp();
}

// Leaves one of two states: null while `regexpSet` is off, otherwise an expression whose pattern
// equals `regexp`. Calling it again without a change does nothing.
void SyslogRule::updateCompiledRegexp()
{
	// The flag alone decides, not the text: an empty `regexp` with the flag on is still compiled,
	// and a pattern kept while the flag is off is compiled again once it is turned on.
	if (!regexpSet) {
		compiled_.reset();
		return;
	}
	// The null test guards the call to pattern(). A new expression replaces the reference and
	// leaves the old object untouched, so another rule that shares it through copyFrom() keeps
	// matching with its own pattern.
	if (!compiled_ || compiled_->pattern() != regexp)
		compiled_ = newRegex(regexp);
}

AddressList::AddressList()
{
	// Asked anew for each list built, so "Address List Entry" must be registered before the first
	// list is made, or that list's `type` stays empty.
	type = elementTypeNameOrEmpty<AddressListEntry>();
	ordered = false;
}

// --- registration ---

void registerSnmpProfile(ObjectBase& reg)
{
	// The parent is looked up by its index, so registerRootTypes must have run before this and the
	// other functions below.
	ObjectInterface* t = reg.registerType([] { return new SnmpProfile; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::SnmpProfile), "Snmp Profile", TypeIndex::SnmpProfile);
	t->addNumber("version", &SnmpProfile::version, 0x113c68, PROP_U32, selection(EnumId::SnmpVersionEnum));
	// The add call returns the new field, which is then marked. The community acts as the
	// credential of versions 1 and 2c, hence the same mark as on the version 3 passwords.
	t->addString("community", &SnmpProfile::community, 0x113c69)->secret = true;
	t->addNumber("port", &SnmpProfile::port, 0x113c6a);
	t->addNumber("v3Security", &SnmpProfile::v3Security, 0x113c6b, PROP_U32, selection(EnumId::SnmpSecurityEnum));
	t->addNumber("v3AuthMethod", &SnmpProfile::v3AuthMethod, 0x113c6c, PROP_U32, selection(EnumId::AuthMethodEnum));
	t->addString("v3AuthPassword", &SnmpProfile::v3AuthPassword, 0x113c6d)->secret = true;
	t->addNumber("v3CryptMethod", &SnmpProfile::v3CryptMethod, 0x113c6e, PROP_U32, selection(EnumId::CryptMethodEnum));
	t->addString("v3CryptPassword", &SnmpProfile::v3CryptPassword, 0x113c6f)->secret = true;
	// Number 9 of the block (0x113c70) is not used.
	t->addNumber("tryCount", &SnmpProfile::tryCount, 0x113c71);
	t->addNumber("tryTimeout", &SnmpProfile::tryTimeout, 0x113c72);
}

void registerSyslogRule(ObjectBase& reg)
{
	// The parent must match the C++ base: OrderedObject is registered as "Base Object", and from
	// there the rule gets "sys-nextID", which links it into its ordered list.
	ObjectInterface* t = reg.registerType([] { return new SyslogRule; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::SyslogRule), "Syslog Rule", TypeIndex::SyslogRule);
	t->addBool("enabled", &SyslogRule::enabled, 0x101770);
	// One member takes two ids, 0x101771 and 0x101772, so the next field continues at 0x101773.
	t->addRange("src", &SyslogRule::src, 0x101771, 0x101772);
	// Bound to the plain member: writing the field does not recompile by itself. The compiled form
	// follows through loaded(), copyFrom() or a direct call of updateCompiledRegexp().
	t->addString("regexp", &SyslogRule::regexp, 0x101773);
	t->addBool("srcNot", &SyslogRule::srcNot, 0x101774);
	t->addBool("regexpNot", &SyslogRule::regexpNot, 0x101775);
	t->addBool("srcSet", &SyslogRule::srcSet, 0x101776);
	t->addBool("regexpSet", &SyslogRule::regexpSet, 0x101777);
	t->addNumber("action", &SyslogRule::action, 0x101778, PROP_U32, selection(EnumId::RuleActionEnum));
	t->addObjectId("notifyID", &SyslogRule::notifyID, 0x101779);
}

void registerSnmpTrapRule(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new SnmpTrapRule; }, reg.at(TypeIndex::BaseObject),
		typeNumberOf(TypeIndex::SnmpTrapRule), "Snmp Trap Rule", TypeIndex::SnmpTrapRule);
	t->addBool("enabled", &SnmpTrapRule::enabled, 0x101b58);
	// Only the halves: this type has never had the range field itself.
	t->addRangeHalvesOnly("src", &SnmpTrapRule::src, 0x101b59, 0x101b5a);
	t->addNumberList("trapIDs", &SnmpTrapRule::trapIDs, 0x101b5b);
	t->addBool("srcNot", &SnmpTrapRule::srcNot, 0x101b5c);
	t->addBool("trapNot", &SnmpTrapRule::trapNot, 0x101b5d);
	t->addBool("srcSet", &SnmpTrapRule::srcSet, 0x101b5e);
	t->addBool("trapSet", &SnmpTrapRule::trapSet, 0x101b5f);
	t->addNumber("action", &SnmpTrapRule::action, 0x101b60, PROP_U32, selection(EnumId::RuleActionEnum));
	t->addObjectId("notifyID", &SnmpTrapRule::notifyID, 0x101b61);
}

void registerNotification(ObjectBase& reg)
{
	using N = Notification;
	ObjectInterface* t = reg.registerType([] { return new Notification; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Notification), "Notification", TypeIndex::Notification);
	t->addBool("enabled", &N::enabled, 0x103e80);
	t->addObjectId("typeID", &N::typeID, 0x103e81);
	// Registered as a list of no fixed length; the seven words come only from the member's
	// default, so a reader cannot take the size for granted.
	t->addNumberList("activity", &N::activity, 0x103e82);
	t->addString("textTemplate", &N::textTemplate, 0x103e83);
	t->addAddress("mailServer", &N::mailServer, 0x103e84);
	// mailServer6 (26) and mailServerDns (27) came later and sit beside mailServer.
	t->addIp6("mailServer6", &N::mailServer6, 0x103e9a);
	t->addString("mailServerDns", &N::mailServerDns, 0x103e9b);
	t->addNumber("mailPort", &N::mailPort, 0x103e85);
	t->addString("mailUser", &N::mailUser, 0x103e86);
	t->addString("mailPassword", &N::mailPassword, 0x103e87)->secret = true;
	t->addNumber("mailTlsMode", &N::mailTlsMode, 0x103e88);
	t->addString("mailFrom", &N::mailFrom, 0x103e99);  // number 25, beside the other mail fields
	t->addString("mailTo", &N::mailTo, 0x103e89);
	t->addStringList("mailCc", &N::mailCc, 0x103e8a);
	t->addString("mailSubject", &N::mailSubject, 0x103e8b);
	t->addAddress("syslogServer", &N::syslogServer, 0x103e8c);
	t->addNumber("syslogPort", &N::syslogPort, 0x103e8d);
	t->addObjectId("soundFileID", &N::soundFileID, 0x103e8e);
	t->addNumberList("groupNotifyIDs", &N::groupNotifyIDs, 0x103e8f);
	t->addString("logPrefix", &N::logPrefix, 0x103e90);
	t->addBool("logUseColor", &N::logUseColor, 0x103e91);
	// The colour kind tells this field from a plain number. Red is in the low byte: 0x0000ff is
	// pure red, 0xff0000 pure blue.
	t->addNumber("logColor", &N::logColor, 0x103e92, PROP_COLOR);
	t->addNumber("speakRate", &N::speakRate, 0x103e93);
	t->addNumber("speakVolume", &N::speakVolume, 0x103e94);
	// Each number packs a state change: 0x40002 splits into 0x40002 >> 16 = 4, the previous state,
	// and 0x40002 & 0xffff = 2, the new one.
	t->addNumberList("statusList", &N::statusList, 0x103e95);
	// The member holds seconds; the convertor belongs to the field, and each interval field gets
	// one of its own.
	t->addNumber("delayInterval", &N::delayInterval, 0x103e96, PROP_U32, newIntervalConvertor());
	t->addNumber("repeatInterval", &N::repeatInterval, 0x103e97, PROP_U32, newIntervalConvertor());
	t->addNumber("repeatCount", &N::repeatCount, 0x103e98);
}

void registerRemoteAction(ObjectBase& reg)
{
	using R = RemoteAction;
	ObjectInterface* t = reg.registerType([] { return new RemoteAction; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::RemoteAction), "Remote Action", TypeIndex::RemoteAction);
	t->addNumber("type", &R::type, 0x104268, PROP_U32, selection(EnumId::RemoteActionTypeEnum));
	t->addString("admin", &R::admin, 0x104269);
	t->addObjectId("deviceID", &R::deviceID, 0x10426a);
	t->addNumber("popupTime", &R::popupTime, 0x10426b);
	t->addString("popupText", &R::popupText, 0x10426c);
	t->addNumber("popupColor", &R::popupColor, 0x10426d, PROP_COLOR);
	t->addObjectId("soundFileID", &R::soundFileID, 0x10426e);
	t->addString("speakText", &R::speakText, 0x104270);
	t->addNumber("speakRate", &R::speakRate, 0x104271);
	t->addNumber("speakVolume", &R::speakVolume, 0x104272);
	t->addString("executeCommand", &R::executeCommand, 0x10426f);  // number 7, registered last
}

void registerMibNode(ObjectBase& reg)
{
	using M = MibNode;
	ObjectInterface* t = reg.registerType([] { return new MibNode; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::MibNode), "Mib Node", TypeIndex::MibNode);
	t->addObjectId("parentID", &M::parentID, 0x10afc8);
	t->addNumberList("childrenIDs", &M::childrenIDs, 0x10afc9);
	t->addString("denseName", &M::denseName, 0x10afca);
	t->addObjectId("denseParentID", &M::denseParentID, 0x10afcb);
	// Only the last component, so a full OID is gathered by following `parentID` upwards: for
	// 1.3.6 the node holds 6, its parent 3 and the one above 1.
	t->addNumber("oid", &M::oid, 0x10afcc);
	t->addNumberList("moduleIDs", &M::moduleIDs, 0x10afcd);
	t->addNumber("type", &M::type, 0x10afce);
	t->addNumber("access", &M::access, 0x10afcf);
	t->addNumber("status", &M::status, 0x10afd0);
	t->addNumberList("enumIDs", &M::enumIDs, 0x10afd1);
	t->addStringList("enumStrings", &M::enumStrings, 0x10afd2);
	t->addNumberList("ranges", &M::ranges, 0x10afd3);
	t->addNumberList("indexes", &M::indexes, 0x10afd4);
	t->addObjectId("augments", &M::augments, 0x10afd5);
	t->addNumberList("varbinds", &M::varbinds, 0x10afd6);
	t->addString("hint", &M::hint, 0x10afd7);
	t->addString("unit", &M::unit, 0x10afd8);
	t->addString("description", &M::description, 0x10afd9);
	t->addString("defaultValue", &M::defaultValue, 0x10afda);
}

void registerMibModule(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new MibModule; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::MibModule), "Mib Module", TypeIndex::MibModule);
	// This block's numbers start at 1.
	t->addNumberList("importIDs", &MibModule::importIDs, 0x10b3b1);
	t->addString("missingImports", &MibModule::missingImports, 0x10b3b2);
}

void registerAddressListEntry(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new AddressListEntry; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::AddressListEntry), "Address List Entry", TypeIndex::AddressListEntry);
	t->addObjectId("listID", &AddressListEntry::listID, 0x10b798);
	t->addRange("address", &AddressListEntry::address, 0x10b799, 0x10b79a);
}

void registerAddressList(ObjectBase& reg)
{
	// The returned interface is dropped because the type adds no fields: "type" and "ordered" come
	// from "Object List". Entries point to their list through `listID`.
	reg.registerType([] { return new AddressList; }, reg.at(TypeIndex::ObjectList),
		typeNumberOf(TypeIndex::AddressList), "Address List", TypeIndex::AddressList);
}

void registerFunction(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new Function; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::Function), "Function", TypeIndex::Function);
	// isStored() returns the opposite of this flag, so changing it also changes whether the
	// function is stored.
	t->addBool("builtin", &Function::builtin, 0x10cb20);
	t->addString("code", &Function::code, 0x10cb21);
	t->addString("descr", &Function::descr, 0x10cb22);
	t->addNumber("minArguments", &Function::minArguments, 0x10cb23);
	t->addNumber("maxArguments", &Function::maxArguments, 0x10cb24);
	t->addStringList("argumentDescrs", &Function::argumentDescrs, 0x10cb25);
	// PROP_STRING is spelled out only to reach the flags argument after it, which marks the text
	// as status and not as a setting.
	t->addString("error", &Function::error, 0x10cb26, PROP_STRING, PROP_FLAG_STATUS);
}

void registerMacMapping(ObjectBase& reg)
{
	ObjectInterface* t = reg.registerType([] { return new MacMapping; }, reg.at(TypeIndex::Root),
		typeNumberOf(TypeIndex::MacMapping), "Mac Mapping", TypeIndex::MacMapping);
	t->addAddress("address", &MacMapping::address, 0x10d2f0);
	// Raw bytes and not a string, as a MAC address may contain zero bytes. The field itself does
	// not enforce the length of 6.
	t->addRaw("mac", &MacMapping::mac, 0x10d2f1);
	t->addObjectId("sourceDeviceID", &MacMapping::sourceDeviceID, 0x10d2f2);
	t->addNumber("sourceType", &MacMapping::sourceType, 0x10d2f3);
}
