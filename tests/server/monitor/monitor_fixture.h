// The server's maps with the monitoring engine on a manual clock: probe
// requests are held by fake hooks for the test to answer, and the outage
// changes and notifications they would cause are recorded.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "server/monitor/bus_runners.h"
#include "server/monitor/device_work.h"
#include "server/monitor/monitor_hooks.h"
#include "server/monitor/service_work.h"
#include "server/rules/device_rules.h"
#include "server/rules/probe_defaults.h"
#include "server/rules/service_rules.h"
#include "tests/server/rules/rules_fixture.h"

namespace monitortest {

using namespace rulestest;

// A held request; it is cancelled when its holder lets go of the token.
struct HeldRequest {
	zt::message msg;
	MonitorHooks::ReplyCallback callback;
	std::shared_ptr<bool> cancelled;
};

class CancelToken : public RefObject {
public:
	explicit CancelToken(std::shared_ptr<bool> flag) : flag_(std::move(flag)) {}
	~CancelToken() override { *flag_ = true; }

private:
	std::shared_ptr<bool> flag_;
};

class FakeHooks : public MonitorHooks, public StatusNotifier, public FunctionProbeEvaluator {
public:
	ref<RefObject> sendRequest(zt::message msg, ReplyCallback callback, uint32_t) override
	{
		auto flag = std::make_shared<bool>(false);
		requests.push_back({std::move(msg), std::move(callback), flag});
		return ref<RefObject>(new CancelToken(flag));
	}
	void serviceDown(uint32_t serviceId, uint32_t, uint32_t, uint32_t) override
	{
		outages.push_back("down " + std::to_string(serviceId));
	}
	void serviceUp(uint32_t serviceId, uint32_t) override { outages.push_back("up " + std::to_string(serviceId)); }
	StatusNotifier* notifier() override { return this; }
	FunctionProbeEvaluator* functions() override { return this; }
	uint32_t random() override { return randomValue; }

	void notify(const std::vector<uint32_t>& ids, const ref<NotificationEvent>& event) override
	{
		notified.push_back(std::to_string(ids.front()) + ": " + std::to_string(event->oldStatus) + " -> " +
			std::to_string(event->service->status));
	}
	// The default expressions' outcome: available, no error, 4.
	ref<RefObject> evaluate(const Probe&, const Device&, Done done) override
	{
		done(Outcome{true, "", 4});
		return ref<RefObject>(new RefObject);
	}

	// Requests not yet answered nor cancelled.
	size_t open() const
	{
		size_t n = 0;
		for (const HeldRequest& r : requests)
			n += *r.cancelled ? 0 : 1;
		return n;
	}
	// Answers every open request; the answers may send new ones.
	void answerAll(const zt::message& reply)
	{
		std::vector<HeldRequest> now;
		now.swap(requests);
		for (HeldRequest& r : now)
			if (!*r.cancelled)
				r.callback(reply);
	}

	std::vector<HeldRequest> requests;
	std::vector<std::string> outages;
	std::vector<std::string> notified;
	uint32_t randomValue = 0;
};

// A table row's name as a test name: every character but letters and digits
// becomes '_'.
inline std::string caseName(std::string name)
{
	for (char& c : name)
		if (!isalnum(uint8_t(c)))
			c = '_';
	return name;
}

inline zt::message echoAnswered()
{
	zt::message m;
	m.insert(probebus::kPingRttUs, uint32_t(1500));
	m.insert(probebus::kPingFailure, "");
	return m;
}

inline zt::message echoTimedOut()
{
	zt::message m;
	m.insert(probebus::kPingFailure, "timeout");
	return m;
}

class MonitorTest : public RulesTest {
protected:
	MonitorTest()
	{
		mapServices.monitor = &hooks;
		start();
		echo = addProbe("one echo");
	}
	~MonitorTest() override { stopServer(); }

	uint32_t added(uint32_t number, BaseObject& object)
	{
		zt::message fields;
		object.save(fields, MASK_CLIENT);
		zt::message reply = call(number, zt::CMD_ADDOBJ, fields);
		EXPECT_FALSE(zt::isError(reply)) << zt::getErrorText(reply);
		return zt::isError(reply) ? BADID : reply.get<uint32_t>(zt::OBJ_ID);
	}
	// An ICMP probe of one echo per try.
	uint32_t addProbe(const std::string& name)
	{
		Probe p;
		p.name = name;
		p.typeID = PROBE_ICMP;
		p.icmpRetryCount = 1;
		return added(kProbes, p);
	}
	uint32_t addDevice(const std::string& name, std::vector<uint32_t> parents = {}, const char* address = "127.0.0.1")
	{
		Device d;
		d.name = name;
		if (address)
			d.addresses = {inet_addr(address)};
		d.parentIDs = std::move(parents);
		return added(kDevices, d);
	}
	// A service of probe on device, interval 10 s, time-out 5 s.
	uint32_t addService(uint32_t device, uint32_t probe, uint32_t downCount = 2)
	{
		Service s;
		s.deviceID = device;
		s.probeID = probe;
		s.probeInterval = 10;
		s.probeTimeout = 5;
		s.probeDownCount = downCount;
		s.history = false;
		return added(kServices, s);
	}
	zt::message change(uint32_t number, uint32_t id, const zt::message& fields)
	{
		zt::message m = fields;
		m.insert(zt::OBJ_ID, id);
		return call(number, zt::CMD_SETOBJ, m);
	}
	zt::message command(uint32_t number, uint32_t id, uint32_t cmd)
	{
		zt::message m;
		m.insert(zt::OBJ_ID, id);
		return call(number, cmd, m);
	}
	// Answers the open echo of one device's service.
	void answer(uint32_t deviceId, const zt::message& reply)
	{
		std::vector<HeldRequest> now;
		now.swap(hooks.requests);
		uint32_t address = device(deviceId)->addresses.front();
		for (HeldRequest& r : now) {
			if (*r.cancelled)
				continue;
			if (r.msg.get<zt::Be32>(probebus::kPingTarget).value == address)
				r.callback(reply);
			else
				hooks.requests.push_back(r);
		}
	}
	// A parent that is up and a child of it, both on the map "Local", each
	// with an echo service; 10 ms after the parent's answer, with nothing
	// notified so far.
	struct Family {
		uint32_t parent, child, leaf;  // leaf: the child's service
	};
	Family upParentAndChild()
	{
		uint32_t netMap = named<NetworkMap>(kNetMaps, "Local")->id;
		Family f;
		f.parent = addDevice("router", {}, "127.0.0.2");
		f.child = addDevice("server", {f.parent}, "127.0.0.3");
		device(f.parent)->netMapIDs = {netMap};
		device(f.child)->netMapIDs = {netMap};
		addService(f.parent, echo, 1);
		f.leaf = addService(f.child, echo, 1);
		answer(f.parent, echoAnswered());
		hooks.notified.clear();
		clock.advance(10);
		return f;
	}
	ServiceWork* service(uint32_t id) { return static_cast<ServiceWork*>(map(kServices)->find(id)); }
	DeviceWork* device(uint32_t id) { return static_cast<DeviceWork*>(map(kDevices)->find(id)); }

	FakeHooks hooks;
	uint32_t echo = BADID;
};

}  // namespace monitortest
