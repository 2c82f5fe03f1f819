// Register-level model of the SoC's packet engine: command and result
// descriptor rings in memory, CBC ciphers and HMACs done by OpenSSL, and
// the result interrupt. It answers at physical 0x1e004000.
#pragma once

#include <cstdint>
#include <map>

#include "platform/kernel/models.h"

namespace kstub {

class CryptoEngineModel : public RegisterModel {
public:
	static constexpr uint32_t physBase = 0x1e004000;
	static constexpr unsigned irq = 19;

	CryptoEngineModel();
	~CryptoEngineModel() override;

	uint32_t read32(uint32_t offset) override;
	void write32(uint32_t offset, uint32_t value) override;

	void setVersion(uint32_t v) { version = v; }
	// The ring position the engine reports at start (both indices begin there).
	void setRingStart(uint32_t slot)
	{
		ringStart = slot;
		commandIndex = slot;
	}
	uint32_t registerValue(uint32_t offset) const;
	bool running() const { return engineConfig == 0x700; }
	uint32_t processed() const { return processedCount; }
	// The next n commands are counted ready as results without being done:
	// their result slots lack the done and finished marks.
	void countReadyUndone(uint32_t n) { undoneLeft = n; }

private:
	void runCommands(uint32_t count);
	uint32_t process(uint32_t* dsc);
	void raiseIfDue();

	std::map<uint32_t, uint32_t> written;
	uint32_t version = 0x5d;
	uint32_t ringStart = 0;
	uint32_t commandIndex = 0;
	uint32_t ready = 0;
	uint32_t pending = 0;
	uint32_t enabled = 0;
	uint32_t engineConfig = 0;
	uint32_t processedCount = 0;
	uint32_t undoneLeft = 0;
};

}  // namespace kstub
