// [20, 8]: the host's MAC table (IPv4 address to MAC address, per interface)
// from the kernel's ARP table file. Paged get-all, get, count, and change
// notifications for subscribers, which a mirror of the table applies: while
// anyone listens the file is read again every period.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/courier/handler.h"
#include "platform/courier/runner.h"
#include "platform/talmord/mac_table.h"

namespace talmord {

constexpr const char* kKernelArpTable = "/proc/net/arp";

class MacTableHandler : public zt::Handler {
public:
	// runner: the loop the handler is served on (its re-reading timer runs there).
	MacTableHandler(zt::ThinRunner& runner, std::string arpPath,
		std::chrono::milliseconds period = std::chrono::milliseconds(1000));

	zt::message cmdGetAll(const zt::message& request, uint32_t start, uint32_t count) override;
	zt::message cmdGetObj(const zt::message& request, uint32_t id) override;
	uint32_t objectCount() override;
	void listenerAdded(const zt::Path& who, const zt::message& request) override;
	void listenerRemoved(const zt::Path& who) override;

private:
	// Reads the file again and tells the subscribers what changed.
	void refresh();

	std::string arpPath_;
	std::chrono::milliseconds period_;
	MacTable table_;
	zt::Timer timer_;
};

}  // namespace talmord
