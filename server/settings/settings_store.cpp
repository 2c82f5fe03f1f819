// The settings record's message form and the holder base.
#include "server/settings/settings_store.h"

#include "platform/courier/errors.h"

// Converts the settings record to and from a message and checks what a set request carries. Saving
// writes five values but loading takes back only the enabled flag and the data directory, so a
// message can't overwrite the state, run id or current job.
void SettingsStore::save(zt::message& m) const
{
	m.insert(SETTINGS_ENABLED, enabled);
	m.insert(SETTINGS_DATA_DIR, dataDirectory);
	m.insert(SETTINGS_STATE, state);
	m.insert(SETTINGS_RUN_ID, runId);
	m.insert(zt::OBJ_DONE, currentJob.empty());
}

void SettingsStore::load(const zt::message& m)
{
	// An absent field or one of another kind leaves the member as it was.
	if (m.kind(SETTINGS_ENABLED) == zt::FieldKind::Bool)
		enabled = m.get<bool>(SETTINGS_ENABLED);
	if (m.kind(SETTINGS_DATA_DIR) == zt::FieldKind::String)
		dataDirectory = m.get<std::string>(SETTINGS_DATA_DIR);
}

void SettingsHolder::copyRecord(zt::HolderRecord& to, const zt::HolderRecord& from)
{
	static_cast<SettingsStore&>(to) = static_cast<const SettingsStore&>(from);
}

zt::message SettingsHolder::cmdSet(const zt::message& request)
{
	// Loading would skip a wrong kind silently; here it becomes an error before the base handles
	// the request.
	if (request.has(SETTINGS_ENABLED) && request.kind(SETTINGS_ENABLED) != zt::FieldKind::Bool)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "field 1 (enabled): a value of the wrong kind");
	if (request.has(SETTINGS_DATA_DIR) && request.kind(SETTINGS_DATA_DIR) != zt::FieldKind::String)
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "field 2 (data directory): a value of the wrong kind");
	return AHolder::cmdSet(request);
}

zt::message SettingsHolder::apply(const zt::HolderRecord*, const zt::HolderRecord&)
{
	// Refuses every change unless a derived holder overrides this, as AppSettingsHolder does.
	return zt::errorMsg(zt::ERR_MISSING_ID, "");
}
