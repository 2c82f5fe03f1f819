// Register accesses by physical address, answered by the attached device
// models, and the maker's SPI transfer answered by the attached SPI model.
#include <cstdint>
#include <vector>

#include "platform/kernel/host/host.h"
#include "platform/kernel/models.h"

namespace {

// Covers addresses from base up to, but not including, base + size. The model is borrowed, not
// owned.
struct Window {
	uint32_t base;
	uint32_t size;
	kstub::RegisterModel* model;
};

struct Bus {
	std::vector<Window> windows;
	kstub::SpiModel* spi = nullptr;
};

Bus& bus()
{
	static Bus b;
	return b;
}

// The first window attached wins where two overlap. Comparing the offset with size avoids
// computing base + size, which would wrap in 32 bits for a window ending at 4 GiB.
const Window* windowAt(unsigned long phys)
{
	for (const Window& w : bus().windows)
		if (phys >= w.base && phys - w.base < w.size)
			return &w;
	return nullptr;
}

}  // namespace

// The model must outlive its window, until detachModel or a reset removes it.
void kstub::attachModel(uint32_t physBase, uint32_t size, RegisterModel& model)
{
	bus().windows.push_back(Window{physBase, size, &model});
}

// Removes every window of this model, however many it was attached at.
void kstub::detachModel(RegisterModel& model)
{
	auto& w = bus().windows;
	std::erase_if(w, [&](const Window& x) { return x.model == &model; });
}

void kstub::attachSpi(SpiModel* model) { bus().spi = model; }

// The model sees an offset into its window, not the address. An unclaimed read records a fault and
// yields all ones.
extern "C" unsigned int kh_host_read32(unsigned long phys)
{
	const Window* w = windowAt(phys);
	if (!w) {
		kh_host_fault("read of register 0x%08lx that no device answers", phys);
		return 0xffffffffu;
	}
	return w->model->read32(uint32_t(phys - w->base));
}

extern "C" void kh_host_write32(unsigned long phys, unsigned int value)
{
	const Window* w = windowAt(phys);
	if (!w) {
		kh_host_fault("write of 0x%08x to register 0x%08lx that no device answers", value, phys);
		return;
	}
	w->model->write32(uint32_t(phys - w->base), value);
}

extern "C" void kh_host_reset_models(void) { bus() = Bus{}; }

extern "C" int soc_spi_trans(unsigned int chip, unsigned int mode, unsigned char cmd, unsigned int len,
	unsigned char* buf)
{
	if (!bus().spi) {
		kh_host_fault("SPI transfer with no device attached");
		// Minus EIO, as a kernel caller expects.
		return -5;
	}
	return bus().spi->transfer(chip, mode, cmd, buf, len);
}
