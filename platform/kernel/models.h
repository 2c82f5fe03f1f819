/* Device models for the kernel stand-in: a model answers the register
 * accesses at its physical address range and reads or writes memory that
 * the driver hands it by bus address, as the device's DMA would. */
#pragma once

#include <cstdint>

namespace kstub {

class RegisterModel {
public:
	virtual ~RegisterModel() = default;
	virtual uint32_t read32(uint32_t offset) = 0;
	virtual void write32(uint32_t offset, uint32_t value) = 0;
};

// The model answers [physBase, physBase + size) until detached or kh_reset.
void attachModel(uint32_t physBase, uint32_t size, RegisterModel& model);
void detachModel(RegisterModel& model);

// Host view of [busAddress, busAddress + length) when all of it lies in one
// live arena allocation, else nullptr (a device would fault on it).
uint8_t* dmaView(uint32_t busAddress, uint32_t length);

// The device behind the maker's SPI transfer.
class SpiModel {
public:
	virtual ~SpiModel() = default;
	// Replaces buf with the bytes received; returns the count transferred.
	virtual int transfer(unsigned chip, unsigned mode, uint8_t cmd, uint8_t* buf, unsigned len) = 0;
};
void attachSpi(SpiModel* model);

}  // namespace kstub
