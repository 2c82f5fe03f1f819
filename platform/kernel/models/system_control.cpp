/*
 * Keeps registers in a map and gives two offsets side effects on write, while tick() runs the
 * countdown.
 */
#include "platform/kernel/models/system_control.h"

namespace kstub {

SystemControlModel::SystemControlModel() { attachModel(physBase, 0x1000, *this); }

SystemControlModel::~SystemControlModel() { detachModel(*this); }

uint32_t SystemControlModel::get(uint32_t offset) const
{
	auto it = regs.find(offset);
	return it == regs.end() ? 0 : it->second;
}

uint32_t SystemControlModel::read32(uint32_t offset) { return get(offset); }

void SystemControlModel::write32(uint32_t offset, uint32_t value)
{
	switch (offset) {
	case 0x038:  // reset status: a written 1 clears the bit
		regs[offset] = get(offset) & ~value;
		break;
	case 0x100:
		// Reloads the countdown from 0x124; the command word itself is not stored.
		if (value & 0x200) {
			counter = get(0x124);
			restartCount++;
		}
		break;
	default:
		regs[offset] = value;
	}
}

void SystemControlModel::tick(uint32_t n)
{
	if (!timerRunning())
		return;
	// With 5 left, tick(4) leaves 1 and tick(5) expires. Setting the run bit loads nothing, so a
	// start without a restart expires at once.
	if (n < counter) {
		counter -= n;
		return;
	}
	counter = 0;
	regs[0x038] = get(0x038) | 0x2;
	regs[0x120] = get(0x120) & ~0x80u;
}

}  // namespace kstub
