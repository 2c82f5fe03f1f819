/*
 * Plays the switch for a driver: the bus callbacks find the chip through ctx, charge virtual time,
 * log the traffic and hand each access to mdioRead() or mdioWrite(). PHY address 31 joins two
 * 16-bit accesses into one 32-bit register access. Writing a start bit to one of the two command
 * registers runs the table command at once, with operands and results in the data registers beside
 * it; the busy bit is simulated afterwards by counting reads. SystemControl separately times how
 * long a reset bit is held.
 */
#include "tests/kernel/switch_chip.h"

#include "platform/kernel/harness.h"

extern "C" void __ndelay(unsigned long nsecs);

namespace kswitch {

namespace {

constexpr uint32_t kAddrCtrl = 0x80, kAddrData1 = 0x84, kAddrData2 = 0x88, kAddrPorts = 0x8c;
constexpr uint32_t kAclCtrl = 0x90, kAclData1 = 0x94, kAclData2 = 0x98;
constexpr uint32_t kStart = 0x80000000u;

}  // namespace

SwitchChip::SwitchChip()
{
	bus_.ctx = this;
	bus_.read = &SwitchChip::read;
	bus_.write = &SwitchChip::write;
	bus_.batch = &SwitchChip::batch;
}

void SwitchChip::powerUp()
{
	*this = SwitchChip();
	// The assignment copied the temporary's ctx, which would dangle once that object is gone.
	bus_.ctx = this;
}

uint32_t SwitchChip::reg(uint32_t addr) const
{
	auto it = regs_.find(addr);
	return it == regs_.end() ? 0 : it->second;
}

int SwitchChip::mmd(int phy, int device, int reg) const
{
	auto it = mmd_.find({phy, device, reg});
	return it == mmd_.end() ? -1 : it->second;
}

void SwitchChip::charge() const
{
	if (accessNs)
		__ndelay(accessNs);
}

unsigned SwitchChip::read(void* ctx, int phy, int reg)
{
	auto* chip = static_cast<SwitchChip*>(ctx);
	chip->charge();
	chip->directCalls.push_back({false, phy, reg, 0});
	return chip->mdioRead(phy, reg);
}

void SwitchChip::write(void* ctx, int phy, int reg, unsigned value)
{
	auto* chip = static_cast<SwitchChip*>(ctx);
	chip->charge();
	chip->directCalls.push_back({true, phy, reg, value});
	chip->mdioWrite(phy, reg, uint16_t(value));
}

// Runs a list of three-word entries: control, register, value. In the control word bit 0 ends the
// list, bit 2 means read and bits 3 to 7 are the PHY, so 0xfc reads from PHY 31. Results go back
// into the caller's array and into the log. The limit of 1000 stops a list without an end entry.
void SwitchChip::batch(void* ctx, unsigned short* words)
{
	auto* chip = static_cast<SwitchChip*>(ctx);
	chip->charge();
	std::vector<MdioEntry> seen;
	for (int i = 0; i < 1000; i++, words += 3) {
		if (words[0] & 1) {
			seen.push_back({words[0], words[1], words[2]});
			break;
		}
		int phy = (words[0] >> 3) & 0x1f;
		if (words[0] & 4)
			words[2] = chip->mdioRead(phy, words[1]);
		else
			chip->mdioWrite(phy, words[1], words[2]);
		seen.push_back({words[0], words[1], words[2]});
	}
	chip->batches.push_back(seen);
}

// Reading a low half fetches all 32 bits and latches the upper 16 for register 16, so the low half
// has to be read first. Address 0x7d18 is page 0x1f4, register 6.
uint16_t SwitchChip::mdioRead(int phy, int reg)
{
	if (phy == 31) {
		if (reg == 16)
			return readHigh_;
		if (reg == 31)
			return uint16_t(page_);
		uint32_t value = registerRead(page_ << 6 | uint32_t(reg) << 2);
		readHigh_ = uint16_t(value >> 16);
		return uint16_t(value);
	}
	if (phy < 0 || phy >= 8 || reg < 0 || reg >= 32)
		return 0xffff;
	if (reg == 14 && mmdData_[phy]) {
		auto it = mmd_.find({phy, mmdDevice_[phy], mmdAddress_[phy]});
		return it == mmd_.end() ? 0 : it->second;
	}
	return phys_[phy][reg];
}

// A low half waits in writeLow_ until the write to register 16 commits both halves, at the page
// selected by then.
void SwitchChip::mdioWrite(int phy, int reg, uint16_t value)
{
	if (phy == 31) {
		if (reg == 31) {
			page_ = value & 0x3ff;
		} else if (reg == 16) {
			registerWrite(page_ << 6 | uint32_t(writeLowReg_) << 2, uint32_t(value) << 16 | writeLow_);
		} else {
			writeLow_ = value;
			writeLowReg_ = reg & 0xf;
		}
		return;
	}
	if (phy < 0 || phy >= 8 || reg < 0 || reg >= 32)
		return;
	// Register 13 picks the device, and its top two bits decide whether register 14 carries an
	// address (both zero) or data.
	if (reg == 13) {
		mmdDevice_[phy] = value & 0x1f;
		mmdData_[phy] = (value & 0xc000) != 0;
	} else if (reg == 14) {
		if (mmdData_[phy])
			mmd_[{phy, mmdDevice_[phy], mmdAddress_[phy]}] = value;
		else
			mmdAddress_[phy] = value;
	}
	phys_[phy][reg] = value;
}

// The stored command word keeps its start bit, so each read sets or masks it. With a busy count of
// 1 the first read shows busy and the second does not.
uint32_t SwitchChip::registerRead(uint32_t addr)
{
	uint32_t value = reg(addr);
	if (addr == kAclCtrl) {
		if (aclStuck || aclBusyLeft_ > 0) {
			aclBusyLeft_--;
			return value | kStart;
		}
		return value & ~kStart;
	}
	if (addr == kAddrCtrl) {
		if (addressStuck || addressBusyLeft_ > 0) {
			addressBusyLeft_--;
			return value | 0x8000;
		}
		return value & ~0x8000u;
	}
	return value;
}

void SwitchChip::registerWrite(uint32_t addr, uint32_t value)
{
	regs_[addr] = value;
	writtenRegs_[addr] = true;
	if (addr == kAclCtrl && (value & kStart))
		aclCommand(value);
	else if (addr == kAddrCtrl && (value & 0x8000))
		addressCommand(value);
}

// Bits 12 to 15 choose the command and the low 12 bits the index: 0x80001001 stores the data
// registers as VLAN 1. Entries not in a table load as zeros.
void SwitchChip::aclCommand(uint32_t ctrl)
{
	aclBusyLeft_ = aclBusyReads;
	int index = int(ctrl & 0xfff);
	auto pair = [&] { return std::make_pair(reg(kAclData1), reg(kAclData2)); };
	auto load = [&](std::map<int, std::pair<uint32_t, uint32_t>>& table) {
		auto it = table.find(index);
		auto words = it == table.end() ? std::make_pair(0u, 0u) : it->second;
		regs_[kAclData1] = words.first;
		regs_[kAclData2] = words.second;
	};
	switch ((ctrl >> 12) & 0xf) {
	case 0x0:
		load(vlans);
		break;
	case 0x1:
		vlans[index] = pair();
		break;
	case 0x4:
		load(aclPatterns);
		break;
	case 0x5:
		aclPatterns[index] = pair();
		break;
	case 0x8:
		load(aclRuleMasks);
		break;
	case 0x9:
		aclRuleMasks[index] = pair();
		break;
	case 0xa:
		load(aclRuleControls);
		break;
	case 0xb:
		aclRuleControls[index] = pair();
		break;
	}
}

void SwitchChip::addressCommand(uint32_t ctrl)
{
	addressBusyLeft_ = addressBusyReads;
	switch (ctrl & 0xf) {
	case 1: {
		AddressEntry e{reg(kAddrData1), reg(kAddrData2), reg(kAddrPorts)};
		int free = -1;
		// The loop goes on past the first free slot, as a matching entry further up has to be
		// replaced, not duplicated. Zero ports deletes the entry.
		for (int i = 0; i < 0x800; i++) {
			auto it = addresses.find(i);
			if (it == addresses.end()) {
				if (free < 0)
					free = i;
			} else if (it->second.data1 == e.data1 && it->second.data2 == e.data2) {
				free = i;
				break;
			}
		}
		if (e.ports)
			addresses[free] = e;
		else
			addresses.erase(free);
		break;
	}
	case 2:
		addresses.clear();
		flushes++;
		break;
	case 4:
		addressSearch(true);
		break;
	case 5:
		addressSearch(false);
		break;
	}
}

void SwitchChip::addressSearch(bool first)
{
	if (!scriptedSearch.empty()) {
		SearchStep step = scriptedSearch.front();
		scriptedSearch.erase(scriptedSearch.begin());
		regs_[kAddrCtrl] = step.ctrl;
		regs_[kAddrData1] = step.entry.data1;
		regs_[kAddrData2] = step.entry.data2;
		regs_[kAddrPorts] = step.entry.ports;
		return;
	}
	if (first)
		searchCursor_ = -1;
	// From cursor -1 this finds index 0 too. Past the last entry, bit 12 reports the end together
	// with the last index: 0x00051000 after entry 5.
	auto it = addresses.upper_bound(searchCursor_);
	if (it == addresses.end()) {
		regs_[kAddrCtrl] = 0x1000 | uint32_t(searchCursor_ < 0 ? 0 : searchCursor_) << 16;
		return;
	}
	searchCursor_ = it->first;
	regs_[kAddrCtrl] = uint32_t(it->first) << 16 | it->second.ctrlBits;
	regs_[kAddrData1] = it->second.data1;
	regs_[kAddrData2] = it->second.data2;
	regs_[kAddrPorts] = it->second.ports;
}

// Works on edges of bit 2 at offset 0x34: writing it again while set does not restart the time.
void SystemControl::write32(uint32_t offset, uint32_t value)
{
	uint32_t old = regs[offset];
	regs[offset] = value;
	writes.push_back({offset, value});
	if (offset == 0x34 && !(old & 4) && (value & 4))
		resetSetAt_ = kh_clock_ns();
	if (offset == 0x34 && (old & 4) && !(value & 4))
		resetHeldNs = kh_clock_ns() - resetSetAt_;
}

}  // namespace kswitch
