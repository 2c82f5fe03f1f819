// Template variables: the [Scope.Name] placeholders of labels, tooltips,
// notification texts and device_property(), by scope, and the substitution
// of one scope's variables for one object (expandObjectVars). Expressions in
// brackets are label_template.h's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/object/base_object.h"

struct MapServices;

// One placeholder: its name is the text between the brackets.
class TemplateVar : public RefObject {
public:
	using ValueText = std::function<std::string(const BaseObject* object)>;
	TemplateVar(std::string name, ValueText text) : name(std::move(name)), text_(std::move(text)) {}

	const std::string name;
	// The value text for an object of the scope's type (or none).
	std::string valueText(const BaseObject* object) const { return text_(object); }

private:
	ValueText text_;
};

// The variables of one scope in id order: Time and TimeAndDate first.
struct VarScope {
	std::string name;
	std::vector<ref<TemplateVar>> vars;
};

// The mask that stands for a password wherever a template shows it.
constexpr const char* kPasswordMask = "***";

class TemplateVars {
public:
	// maps: where the scopes find referenced and related objects; localSeconds
	// gives the current local time (seconds since 1970 as shown to users).
	TemplateVars(const MapServices& maps, std::function<uint32_t()> localSeconds);

	VarScope device, deviceType, service, probe, network, netMap, snmpInterface, talInterface;
};

// text with each "[<name>]" for which valueOf gives a value replaced by it,
// in one pass from the start: an inserted value is never searched again, so
// a device named "[Device.UserName]" shows that name, not its user name.
// Brackets valueOf does not know stay, and the search goes on inside them.
using PlaceholderValue = std::function<std::optional<std::string>(const std::string& name)>;
std::string expandPlaceholders(const std::string& text, const PlaceholderValue& valueOf);

// text with every "[<variable name>]" of the scope replaced by the variable's
// value for object, in one pass (expandPlaceholders).
std::string expandObjectVars(const VarScope& scope, const std::string& text, const BaseObject* object);

// The interface a link's traffic is read from: the router's interface object
// (a Talmor Interface) when the link has one, else its SNMP interface row
// (a Snmp Interface), which may be none as well.
struct LinkInterface {
	ref<BaseObject> router;
	ref<BaseObject> snmp;
};

// text with the Interface variables of the link's interface: those of the
// router's interface when there is one, else those of the SNMP row ("?" for
// each without a row).
std::string expandLinkInterfaceVars(const TemplateVars& vars, const std::string& text, const LinkInterface& interface);

// The server's local time from the configuration's clock fields: its
// currentSeconds, advanced by the monotonic time since they arrived, plus the
// last time zone offset.
uint32_t configLocalSeconds(const MapServices& maps);
