// Expansion of a notification's template for an event.
#include "server/notify/notification_text.h"

#include <unordered_map>

#include "base/schema/device_types.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/clock.h"
#include "server/labels/template_vars.h"

namespace {

// One placeholder name and what fills it for this event.
struct Filler {
	// Both pointers are borrowed: the variable set, the event and the local service copy must
	// outlive the fillers.
	const TemplateVar* var;
	const BaseObject* object;
};

void addScope(std::unordered_map<std::string, Filler>& fillers, const VarScope& scope, const BaseObject* object)
{
	if (!object)
		return;
	// emplace keeps the first entry for a name, so where scopes share one, the scope added earlier
	// wins.
	for (const ref<TemplateVar>& var : scope.vars)
		fillers.emplace(var->name, Filler{var.get(), object});
}

const BaseObject* deviceTypeOf(const MapServices& maps, const Device& device)
{
	// Without a device type map the result is null, and addScope then leaves that scope out.
	AMsgMap* types = maps.findMap(typeInterface(TypeIndex::DeviceType)->number());
	return types ? types->find(device.typeID) : nullptr;
}

}  // namespace

std::string shellQuoted(const std::string& value)
{
	std::string quoted = "'";
	for (char c : value) {
		// A backslash escapes nothing inside single quotes, so the quote ends the string, adds an
		// escaped quote and reopens it: it's becomes 'it'\''s'.
		if (c == '\'')
			quoted += "'\\''";
		else
			quoted += c;
	}
	return quoted + "'";
}

std::string expandNotificationText(const TemplateVars* templateVars, const MapServices& maps,
	const NotificationEvent& event, const std::string& text, ValueQuoting quoting)
{
	// The event of a test or a received message has none of the three, so its placeholders stay as
	// written.
	if (!templateVars || (!event.device && !event.service && !event.probe))
		return text;
	const TemplateVars& vars = *templateVars;
	// The durations as of now, on a copy: the event keeps the service as it was.
	ref<ServiceView> service;
	if (event.service) {
		service = new ServiceView(*event.service);
		service->updateDurations(uint32_t(zt::wallSeconds()));
	}
	std::unordered_map<std::string, Filler> fillers;
	if (event.device)
		addScope(fillers, vars.deviceType, deviceTypeOf(maps, *event.device));
	addScope(fillers, vars.device, event.device.get());
	addScope(fillers, vars.service, service.get());
	addScope(fillers, vars.probe, event.probe.get());

	return expandPlaceholders(text, [&](const std::string& name) -> std::optional<std::string> {
		auto filler = fillers.find(name);
		if (filler == fillers.end())
			return std::nullopt;
		std::string value = filler->second.var->valueText(filler->second.object);
		// Only the value is quoted, not the template around it; an empty value still yields '' and
		// so keeps its place as a word.
		return quoting == ValueQuoting::Shell ? shellQuoted(value) : value;
	});
}
