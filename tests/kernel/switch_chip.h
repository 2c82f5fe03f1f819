// A model of the SoC's switch chip as the driver reaches it over MDIO: the
// page register and 32-bit registers behind PHY address 31, clause-22 PHYs
// 0 to 7 with MMD access, the address table and the VLAN/ACL tables behind
// their command registers with busy bits (which can be made never to
// clear), and MIB blocks that tests set. Beside it, the SoC's system-control
// block and the frame engine's counters as register models.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/kernel/models.h"
#include "platform/kernel/switch_harness.h"

namespace kswitch {

struct MdioEntry {
	uint16_t ctrl;
	uint16_t reg;
	uint16_t value;
};

// One direct MDIO call of the driver.
struct MdioCall {
	bool write;
	int phy;
	int reg;
	unsigned value;
};

struct AddressEntry {
	uint32_t data1;         // MAC bytes 0 to 3
	uint32_t data2;         // MAC bytes 4 and 5, the VLAN word
	uint32_t ports;         // register 0x8c
	uint32_t ctrlBits = 0;  // bits the search shows in the control register
};

// One answer of an address-table search, for tests that script the search.
struct SearchStep {
	uint32_t ctrl;
	AddressEntry entry;
};

class SwitchChip {
public:
	SwitchChip();
	// A chip as after power-up, on the same bus.
	void powerUp();
	const kh_mdio_bus& bus() const { return bus_; }

	// Registers behind PHY 31.
	uint32_t reg(uint32_t addr) const;
	void setReg(uint32_t addr, uint32_t value) { regs_[addr] = value; }
	bool written(uint32_t addr) const { return writtenRegs_.count(addr) != 0; }
	void setMib(int port, int entry, uint32_t value) { regs_[0x4000 + 0x100 * port + 4 * entry] = value; }

	// PHYs.
	uint16_t phy(int addr, int reg) const { return phys_[addr][reg]; }
	void setPhy(int addr, int reg, uint16_t value) { phys_[addr][reg] = value; }
	// -1 when never written.
	int mmd(int phy, int device, int reg) const;

	// Tables.
	std::map<int, std::pair<uint32_t, uint32_t>> vlans;  // id -> DATA1, DATA2
	std::map<int, std::pair<uint32_t, uint32_t>> aclPatterns;
	std::map<int, std::pair<uint32_t, uint32_t>> aclRuleMasks;
	std::map<int, std::pair<uint32_t, uint32_t>> aclRuleControls;
	std::map<int, AddressEntry> addresses;   // index -> entry
	std::vector<SearchStep> scriptedSearch;  // answers searches in order when not empty
	int flushes = 0;
	int aclBusyReads = 1;  // reads that still show the busy bit after a command
	int addressBusyReads = 1;
	bool aclStuck = false;  // the busy bit never clears
	bool addressStuck = false;

	// What the driver did on the bus.
	std::vector<MdioCall> directCalls;
	std::vector<std::vector<MdioEntry>> batches;
	unsigned accessNs = 0;  // virtual time each call or batch takes

private:
	static unsigned read(void* ctx, int phy, int reg);
	static void write(void* ctx, int phy, int reg, unsigned value);
	static void batch(void* ctx, unsigned short* entries);
	uint16_t mdioRead(int phy, int reg);
	void mdioWrite(int phy, int reg, uint16_t value);
	uint32_t registerRead(uint32_t addr);
	void registerWrite(uint32_t addr, uint32_t value);
	void aclCommand(uint32_t ctrl);
	void addressCommand(uint32_t ctrl);
	void addressSearch(bool first);
	void charge() const;

	kh_mdio_bus bus_;
	std::map<uint32_t, uint32_t> regs_;
	std::map<uint32_t, bool> writtenRegs_;
	std::array<std::array<uint16_t, 32>, 8> phys_{};
	std::map<std::tuple<int, int, int>, uint16_t> mmd_;
	std::array<int, 8> mmdDevice_{};
	std::array<int, 8> mmdAddress_{};
	std::array<bool, 8> mmdData_{};
	uint32_t page_ = 0;
	uint16_t writeLow_ = 0;
	int writeLowReg_ = 0;
	uint16_t readHigh_ = 0;
	int aclBusyLeft_ = 0;
	int addressBusyLeft_ = 0;
	int searchCursor_ = -1;
};

// The SoC's system-control block at physical 0x1e000000.
class SystemControl : public kstub::RegisterModel {
public:
	SystemControl() { kstub::attachModel(0x1e000000, 0x100, *this); }
	SystemControl(const SystemControl&) = delete;
	SystemControl& operator=(const SystemControl&) = delete;
	~SystemControl() override { kstub::detachModel(*this); }
	uint32_t read32(uint32_t offset) override { return regs[offset]; }
	void write32(uint32_t offset, uint32_t value) override;
	std::map<uint32_t, uint32_t> regs;
	std::vector<std::pair<uint32_t, uint32_t>> writes;
	unsigned long long resetHeldNs = 0;  // how long the switch core's reset bit stayed set

private:
	unsigned long long resetSetAt_ = 0;
};

// The frame engine's 17 counter registers at physical 0x1e102440.
class FrameEngineCounters : public kstub::RegisterModel {
public:
	FrameEngineCounters() { kstub::attachModel(0x1e102440, 0x44, *this); }
	FrameEngineCounters(const FrameEngineCounters&) = delete;
	FrameEngineCounters& operator=(const FrameEngineCounters&) = delete;
	~FrameEngineCounters() override { kstub::detachModel(*this); }
	uint32_t read32(uint32_t offset) override { return counters[offset / 4]; }
	void write32(uint32_t, uint32_t) override {}
	std::array<uint32_t, 17> counters{};
};

}  // namespace kswitch
