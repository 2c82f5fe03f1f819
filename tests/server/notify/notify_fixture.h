// The server's maps on a recording looper and a manual clock, for the
// notification tests: notifications added as a client adds them, events
// built as the monitoring engine builds them, and what the runs left behind
// (bus requests, Remote Actions, Log Entries).
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "base/schema/device_types.h"
#include "common/maps/log_entries.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/notify/notification_executor.h"
#include "server/notify/notification_kinds.h"
#include "server/notify/notification_trigger.h"
#include "server/rules/notification_rules.h"
#include "tests/server/rules/rules_fixture.h"
#include "tests/support/time_zone.h"

namespace notifytest {

using namespace rulestest;

constexpr uint32_t kUnknown = 0, kUp = 1, kDown = 2, kAcked = 3, kUnstable = 4;  // service status

class NotifyTest : public RulesTest {
protected:
	NotifyTest() { start(); }

	SrvNotifications& notifications() { return *SrvNotifications::of(catalogue->services()); }

	// A notification of that kind, with the defaults of a new one.
	Notification ofKind(const std::string& name, uint32_t kind)
	{
		Notification n;
		n.name = name;
		n.typeID = kind;
		return n;
	}
	// A log notification named name with prefix name: each run leaves a Log Entry "name: text".
	Notification logNotification(const std::string& name)
	{
		Notification n = ofKind(name, NOTIFY_LOG);
		n.logPrefix = name;
		return n;
	}
	// Adds n as a client would; its id.
	uint32_t add(Notification n)
	{
		zt::message fields;
		n.save(fields, MASK_CLIENT);
		zt::message reply = call(kNotifications, zt::CMD_ADDOBJ, fields);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return reply.get<uint32_t>(zt::OBJ_ID);
	}
	Notification* notification(uint32_t id) { return static_cast<Notification*>(map(kNotifications)->find(id)); }

	// The event of service 'serviceId' of probe "ping" on device "dev1" going from oldStatus to newStatus.
	ref<NotificationEvent> change(uint32_t oldStatus, uint32_t newStatus, uint32_t serviceId = 500)
	{
		ref<NotificationEvent> event(new NotificationEvent);
		event->oldStatus = oldStatus;
		event->address = inet_addr("127.0.0.1");
		event->device = new Device;
		event->device->id = 400;
		event->device->name = "dev1";
		event->service = new Service;
		event->service->id = serviceId;
		event->service->status = newStatus;
		event->service->problemDescription = newStatus == kDown ? "timeout" : "";
		event->probe = new Probe;
		event->probe->name = "ping";
		return event;
	}

	void execute(uint32_t id, const NotificationEvent& event)
	{
		notifications().executor().execute(*notification(id), event);
	}

	// Log Entry texts, oldest first.
	std::vector<std::string> logged()
	{
		std::vector<std::string> out;
		for (LogEntryWork* entry : static_cast<LogEntries*>(map(kLogEntries))->arrivalOrder())
			out.push_back(entry->name);
		return out;
	}
	std::vector<RemoteAction*> actions()
	{
		std::vector<RemoteAction*> out;
		AMsgMap* m = map(kRemoteActions);
		for (BaseObject* o = m->next(nullptr); o; o = m->next(o))
			out.push_back(static_cast<RemoteAction*>(o));
		return out;
	}
	// Requests sent to the bus service at path, oldest first.
	std::vector<zt::message> sentTo(const zt::Path& path) { return looper.to(path); }
};

}  // namespace notifytest
