// The text of a notification for one event: its template with the
// DeviceType, Device, Service and Probe variables of the event substituted.
// Variables of other scopes stay as they are.
#pragma once

#include <string>

#include "server/monitor/monitor_hooks.h"

struct MapServices;
class TemplateVars;

// How a substituted value is written into the text.
enum class ValueQuoting {
	Plain,
	Shell,  // each value one shell word: a command built from the text runs no value as code
};

// template with the event's variables, each placeholder replaced in one pass
// (a value is never searched for further placeholders). maps gives the
// device types; without vars the template as it is.
std::string expandNotificationText(const TemplateVars* vars, const MapServices& maps, const NotificationEvent& event,
	const std::string& text, ValueQuoting quoting = ValueQuoting::Plain);

// value as one word of a POSIX shell: in single quotes, a quote inside as '\''.
std::string shellQuoted(const std::string& value);
