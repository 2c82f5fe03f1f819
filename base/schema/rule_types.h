// Schema classes of the notification, action, function, SNMP-profile, rule,
// MIB, address-list and MAC-mapping types: their fields with the types'
// defaults. Behaviour that uses them lives with the maps of the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/base_object.h"
#include "base/object/regex.h"
#include "base/object/registry.h"
#include "platform/wire/talmord_wire.h"

// "Snmp Profile": how devices are reached over SNMP. Common keeps one with
// these defaults for devices that name no existing profile.
class SnmpProfile : public BaseObject {
public:
	WDX_OBJECT_TYPE(SnmpProfile)

	uint32_t version = 0;              // SnmpVersionEnum: 0 v1, 1 v2c, 3 v3
	std::string community = "public";  // versions 1 and 2c; secret
	uint32_t port = 161;
	uint32_t v3Security = 0;                                  // SnmpSecurityEnum
	uint32_t v3AuthMethod = 0;                                // AuthMethodEnum
	std::string v3AuthPassword;                               // secret
	uint32_t v3CryptMethod = 0;                               // CryptMethodEnum
	std::string v3CryptPassword;                              // secret
	uint32_t tryCount = talmord::kSnmpDefaultTries;           // tries of one request
	uint32_t tryTimeout = talmord::kSnmpDefaultTryTimeoutMs;  // one try's time-out, milliseconds
};

// "Syslog Rule": matches a received syslog message by source range and by a
// regular expression over its text. Keeps `regexp` compiled while
// `regexpSet` is on, so that matching never compiles.
class SyslogRule : public OrderedObject {
public:
	WDX_OBJECT_TYPE(SyslogRule)
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }
	// Loading and copying can change the pattern: the compiled form follows.
	void loaded(uint32_t mask) override;
	void copyFrom(const BaseObject& other) override;

	// `regexp` compiled while `regexpSet` is true, null otherwise. A pattern
	// that did not compile is held with its error flag set (matches nothing).
	const Regex* compiledRegexp() const { return compiled_.get(); }
	// Brings the compiled form in line with `regexp` and `regexpSet` after
	// they were changed directly; recompiles only when the pattern differs.
	void updateCompiledRegexp();

	bool enabled = true;
	IpRange src;  // source range, network order; src.first/src.second
	std::string regexp;
	bool srcNot = false;
	bool regexpNot = false;
	bool srcSet = false;
	bool regexpSet = false;
	uint32_t action = 0;        // RuleActionEnum: 0 accept
	uint32_t notifyID = BADID;  // "Notification" run on a match

private:
	ref<Regex> compiled_;
};

// "Snmp Trap Rule": matches a received trap by source range and trap ids.
class SnmpTrapRule : public OrderedObject {
public:
	WDX_OBJECT_TYPE(SnmpTrapRule)
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	bool enabled = true;
	IpRange src;  // network order; carried only as src.first/src.second
	std::vector<uint32_t> trapIDs;
	bool srcNot = false;
	bool trapNot = false;
	bool srcSet = false;
	bool trapSet = false;
	uint32_t action = 0;  // RuleActionEnum: 0 accept
	uint32_t notifyID = BADID;
};

// "Notification": what the server does when a service changes state.
class Notification : public BaseObject {
public:
	WDX_OBJECT_TYPE(Notification)
	bool isEnabled() const override { return enabled; }
	void setEnabled(bool on) override { enabled = on; }

	static constexpr uint32_t kWholeDay = 0xffffffff;  // a schedule word with every bit on

	bool enabled = true;
	uint32_t typeID = BADID;  // the notification's kind
	// Weekly schedule: seven 32-bit words, every bit on by default.
	std::vector<uint32_t> activity = std::vector<uint32_t>(7, kWholeDay);
	std::string
		textTemplate = "Service [Probe.Name] on [Device.Name] is now [Service.Status] ([Service.ProblemDescription])";
	uint32_t mailServer = 0;  // IPv4, network order
	Ip6 mailServer6 = {};
	std::string mailServerDns;
	uint32_t mailPort = 0;
	std::string mailUser;
	std::string mailPassword;  // secret
	uint32_t mailTlsMode = 0;
	std::string mailFrom;
	std::string mailTo;
	std::vector<std::string> mailCc;
	std::string mailSubject = "Service [Probe.Name] on [Device.Name] is now [Service.Status]";
	uint32_t syslogServer = 0;  // IPv4, network order
	uint32_t syslogPort = 514;
	uint32_t soundFileID = BADID;  // a "File"
	std::vector<uint32_t> groupNotifyIDs;
	std::string logPrefix;
	bool logUseColor = false;
	uint32_t logColor = 0;  // 0xBBGGRR
	uint32_t speakRate = 10;
	uint32_t speakVolume = 100;
	// State changes that run it: previous ServiceStatusEnum state << 16 | new
	// state. Default: up to down, unstable to down, down to up.
	std::vector<uint32_t> statusList = {0x10002, 0x40002, 0x20001};
	uint32_t delayInterval = 0;   // seconds
	uint32_t repeatInterval = 0;  // seconds
	uint32_t repeatCount = 0;
};

// "Remote Action": something the connected clients carry out. Never stored.
class RemoteAction : public BaseObject {
public:
	WDX_OBJECT_TYPE(RemoteAction)
	bool isStored() const override { return false; }

	uint32_t type = 0;  // RemoteActionTypeEnum
	std::string admin;
	uint32_t deviceID = BADID;
	uint32_t popupTime = 0;
	std::string popupText;
	uint32_t popupColor = 0;  // 0xBBGGRR
	uint32_t soundFileID = BADID;
	std::string speakText;
	uint32_t speakRate = 0;
	uint32_t speakVolume = 0;
	std::string executeCommand;
};

// "Function": a function of the expression language. The predefined ones
// are `builtin` and never stored.
class Function : public BaseObject {
public:
	WDX_OBJECT_TYPE(Function)
	bool isStored() const override { return !builtin; }

	bool builtin = false;
	std::string code;
	std::string descr;
	uint32_t minArguments = 0;
	uint32_t maxArguments = 0;
	std::vector<std::string> argumentDescrs;
	std::string error;  // status text, set by the server
};

// "Mib Node": one node of the loaded MIB tree. Lives in memory only.
class MibNode : public BaseObject {
public:
	WDX_OBJECT_TYPE(MibNode)
	bool isStored() const override { return false; }

	uint32_t parentID = BADID;
	std::vector<uint32_t> childrenIDs;
	std::string denseName;
	uint32_t denseParentID = BADID;
	uint32_t oid = 0;  // the node's last OID component
	std::vector<uint32_t> moduleIDs;
	uint32_t type = 0;  // syntax
	uint32_t access = 0;
	uint32_t status = 0;
	std::vector<uint32_t> enumIDs;
	std::vector<std::string> enumStrings;
	std::vector<uint32_t> ranges;
	std::vector<uint32_t> indexes;
	uint32_t augments = BADID;
	std::vector<uint32_t> varbinds;
	std::string hint;
	std::string unit;
	std::string description;
	std::string defaultValue;
};

// "Mib Module": one loaded MIB module (its name is the module's). In memory only.
class MibModule : public BaseObject {
public:
	WDX_OBJECT_TYPE(MibModule)
	bool isStored() const override { return false; }

	std::vector<uint32_t> importIDs;
	std::string missingImports;
};

// "Address List Entry": one range of the address list `listID`.
class AddressListEntry : public BaseObject {
public:
	WDX_OBJECT_TYPE(AddressListEntry)

	uint32_t listID = BADID;
	IpRange address;  // network order; carried as address.first/address.second
};

// "Address List": a named, unordered list of "Address List Entry" objects.
class AddressList : public ObjectList {
public:
	AddressList();
	WDX_OBJECT_TYPE(AddressList)
};

// "Mac Mapping": the IPv4 `address` seen with the MAC address `mac`, as a
// source reported it. In memory only.
class MacMapping : public BaseObject {
public:
	WDX_OBJECT_TYPE(MacMapping)
	bool isStored() const override { return false; }

	uint32_t address = 0;  // IPv4, network order
	Bytes mac;             // 6 bytes
	uint32_t sourceDeviceID = BADID;
	uint32_t sourceType = 0;  // kind of the reporting source
};
