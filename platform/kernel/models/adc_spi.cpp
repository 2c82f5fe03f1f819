/*
 * Answers SPI transfers with the set channel values and records the commands sent.
 */
#include "platform/kernel/models/adc_spi.h"

namespace kstub {

int AdcSpiModel::transfer(unsigned, unsigned, uint8_t cmd, uint8_t* buf, unsigned len)
{
	std::vector<uint8_t> commands = {cmd};
	// Later commands sit at odd offsets; a zero byte there is no command.
	for (unsigned i = 1; i < len; i += 2)
		if (buf[i])
			commands.push_back(buf[i]);
	sent.push_back(commands);
	if (failing)
		return 0;
	for (unsigned i = 0; i + 1 < len && i / 2 < commands.size(); i += 2) {
		// Value 0x1234 becomes 0x91a0, sent as 0x91, 0xa0.
		uint16_t v = uint16_t((channels[commands[i / 2] & 0xf0] & 0x1fff) << 3);
		buf[i] = uint8_t(v >> 8);
		buf[i + 1] = uint8_t(v);
	}
	return int(len);
}

}  // namespace kstub
