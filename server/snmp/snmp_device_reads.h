// SnmpDeviceReads: the expression language's SNMP reads on their way, by
// device, and the device's back-off (snmp_backoff.h). A silent device's label
// asks it for several columns at once, each of which would wait out its own
// time-out. Here the first time-out stands for the device: every other read
// of it, sent or not, fails at once and what was sent is withdrawn. And a
// device that timed out before is on trial when its rest is over: one read
// goes to it, and the others wait for that one. A time-out fails them all at
// once; any other outcome (an answer, an error of the agent) sends them.
// Which outcomes rest a device is SnmpRests::rests (server/calc/snmp_rests.h).
// Not a cache: each read still goes to the device unless a time-out fails it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"
#include "server/snmp/snmp_backoff.h"

class SnmpDeviceReads {
public:
	using Device = SnmpBackoff::Device;
	// The outcome of a read: the varbinds, or the error (SYS_ERROR set) and none.
	using Done = std::function<void(const std::vector<zt::message>& varbinds, const zt::message& error)>;
	// Sends the read, calling done with its outcome later; releasing the
	// handle it returns withdraws it.
	using Send = std::function<ref<RefObject>(Done done)>;
	// The read failed at once because another read of its device timed out:
	// the device rests until restsUntilMs (monotonic).
	using Failed = std::function<void(uint64_t restsUntilMs)>;

	SnmpDeviceReads() = default;
	~SnmpDeviceReads();
	SnmpDeviceReads(const SnmpDeviceReads&) = delete;
	SnmpDeviceReads& operator=(const SnmpDeviceReads&) = delete;

	// A read of device, sent now or once the device's trial read answered.
	// done or failed is called once, later; releasing the handle withdraws
	// the read and calls neither. The back-off hears of every outcome.
	[[nodiscard]] ref<RefObject> read(const Device& device, Send send, Done done, Failed failed);

	const SnmpBackoff& backoff() const { return backoff_; }
	// Reads of any device sent and not yet answered, and those waiting for
	// a device's trial read.
	size_t sentCount() const;
	size_t waitingCount() const;

private:
	class Read;
	void start(Read& read);
	// The read of device with serial; none when it went.
	Read* find(const Device& device, uint64_t serial) const;
	// The serials of the device's reads (those that wait only).
	std::vector<uint64_t> serials(const Device& device, bool waitingOnly) const;
	void finished(const Device& device, uint64_t serial, const std::vector<zt::message>& varbinds,
		const zt::message& error);
	// Fails every read of the device at once: one of them timed out.
	void failAll(const Device& device);
	// Sends the reads of the device that wait for its trial read.
	void sendWaiting(const Device& device);
	// Out of its device's reads.
	void forget(Read& read);
	// Its caller let go of it.
	void released(Read& read);

	SnmpBackoff backoff_;
	std::map<Device, std::vector<Read*>> reads_;  // in the order they came
	uint64_t nextSerial_ = 1;
};
