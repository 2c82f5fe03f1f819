// The package upgrade of a managed router (Devices command 8): which package
// files of the files store go up, and the job that takes them there.
#pragma once

#include <cstdint>

#include "platform/courier/message.h"

class SrvDevices;
class Device;

constexpr uint32_t DEVICE_CMD_UPGRADE = 8;
// Keys of the upgrade request.
constexpr uint32_t kUpgradeVersion = 0x100405;  // string: target version, up to the first blank
constexpr uint32_t kUpgradeForce = 0x100404;    // bool: even to the running version, even with packages missing

// Answers the command: refused only while an upgrade runs; every other
// outcome shows in the device's talUpgradeStatus.
zt::message upgradeRouter(SrvDevices& devices, Device& device, const zt::message& request);
