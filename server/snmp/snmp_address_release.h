// SnmpAddressRelease: tells the refresher which addresses no device holds
// any more, so that the rows read from them go with the devices. It follows
// the Devices map: the addresses of a device that leaves are gathered, and
// at the loop's next turn (after a removal of many devices at once) those
// that no device still holds are handed over in one call. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "base/object/refobject.h"
#include "platform/courier/runner.h"

class AMap;
class BaseObject;
class ListenerRecord;

class SnmpAddressRelease {
public:
	// Addresses in network order.
	using LetGo = std::function<void(const std::set<uint32_t>& addresses)>;

	// Follows devices (which must outlive this) from now on.
	SnmpAddressRelease(AMap& devices, LetGo letGo);
	~SnmpAddressRelease();
	SnmpAddressRelease(const SnmpAddressRelease&) = delete;
	SnmpAddressRelease& operator=(const SnmpAddressRelease&) = delete;

private:
	void heard(uint32_t event, BaseObject* object);
	void release();

	AMap& devices_;
	LetGo letGo_;
	ref<ListenerRecord> listening_;
	std::set<uint32_t> left_;  // addresses of devices gone since the last release
	zt::Timer timer_;
};
