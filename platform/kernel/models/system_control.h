// Register-level model of the SoC's system-control block at physical
// 0x1e000000: plain registers that keep what is written, plus timer 1 as a
// watchdog and the reset status it leaves behind.
#pragma once

#include <cstdint>
#include <map>

#include "platform/kernel/models.h"

namespace kstub {

class SystemControlModel : public RegisterModel {
public:
	static constexpr uint32_t physBase = 0x1e000000;

	SystemControlModel();
	~SystemControlModel() override;

	uint32_t read32(uint32_t offset) override;
	void write32(uint32_t offset, uint32_t value) override;

	void set(uint32_t offset, uint32_t value) { regs[offset] = value; }
	uint32_t get(uint32_t offset) const;
	bool timerRunning() const { return get(0x120) & 0x80; }
	int restarts() const { return restartCount; }
	// Lets n timer ticks pass; a running timer that reaches zero resets the
	// system, which leaves the watchdog bit in the reset status and stops it.
	void tick(uint32_t n);

private:
	std::map<uint32_t, uint32_t> regs;
	uint32_t counter = 0;
	int restartCount = 0;
};

}  // namespace kstub
