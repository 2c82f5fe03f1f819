// The touch-screen controller on the maker's SPI bus as an ADC: each
// command byte selects a channel (bits 4 to 7) and the result of a command
// comes back, 13 bits shifted left by 3, in the two bytes after it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/kernel/models.h"

namespace kstub {

class AdcSpiModel : public SpiModel {
public:
	AdcSpiModel() { attachSpi(this); }
	~AdcSpiModel() override { attachSpi(nullptr); }

	int transfer(unsigned chip, unsigned mode, uint8_t cmd, uint8_t* buf, unsigned len) override;

	void setChannel(uint8_t select, uint16_t value) { channels[select & 0xf0] = value; }
	void failTransfers(bool fail) { failing = fail; }
	// Command bytes of each transfer, the first one given separately.
	const std::vector<std::vector<uint8_t>>& transfers() const { return sent; }

private:
	std::map<uint8_t, uint16_t> channels;
	std::vector<std::vector<uint8_t>> sent;
	bool failing = false;
};

}  // namespace kstub
