// Package files arrive from uploads and repositories: any bytes must read as
// parts or end cleanly, whatever mix of reads, put-backs, seeks and signature
// checks the caller makes, and a tee must receive exactly the bytes consumed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "archive/package_format.h"
#include "archive/package_reader.h"

namespace {

enum Action : uint8_t {
	ReadAll,
	ReadSome,
	GetAndUnget,
	SeekForward,
	SeekBack,
	SeekFromEnd,
	SeekExtreme,
	Verify,
	kActions
};

void actOnPart(zt::PackageReader& reader, uint8_t action, uint16_t amount)
{
	char buffer[512];
	switch (action % kActions) {
	case ReadAll:
		while (reader.read(buffer, sizeof buffer))
			;
		break;
	case ReadSome:
		reader.read(buffer, amount % sizeof buffer);
		break;
	case GetAndUnget:
		reader.get();
		reader.unget();
		reader.get();
		break;
	case SeekForward:
		reader.seekg(amount, std::ios_base::cur);
		break;
	case SeekBack:
		reader.seekg(-std::streamoff(amount % 64), std::ios_base::cur);
		break;
	case SeekFromEnd:
		reader.seekg(amount, std::ios_base::end);
		break;
	case SeekExtreme:
		reader.seekg(amount & 1 ? std::numeric_limits<std::streamoff>::max()
								: std::numeric_limits<std::streamoff>::min(),
			amount & 2 ? std::ios_base::cur : std::ios_base::end);
		break;
	case Verify:
		reader.verifySignature();
		break;
	}
	// Whatever happened inside the part, the next part must still be
	// reachable unless the stream truly failed.
	reader.clear(reader.rdstate() & ~(std::ios_base::failbit | std::ios_base::eofbit));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzedDataProvider input(data, size);
	bool hashing = input.ConsumeBool();
	bool teeing = input.ConsumeBool();
	std::string actions = input.ConsumeBytesAsString(16);
	std::string file = input.ConsumeRemainingBytesAsString();

	std::istringstream source(file);
	std::stringbuf copy;
	zt::PackageReader reader(source, hashing, teeing ? &copy : nullptr);
	for (uint32_t type = 0; type < 32; ++type)
		reader.wantedParts().push_back(type);

	size_t step = 0;
	while (reader.nextPart() >= 0) {
		uint8_t action = actions.empty() ? 0 : uint8_t(actions[step % actions.size()]);
		uint16_t amount = uint16_t(action * 37u + step);
		if (reader.partType() == zt::kPartSignature)
			action = Verify;
		actOnPart(reader, action, amount);
		++step;
	}
	if (reader.partType() != -1)
		std::abort();
	uint8_t digest[20];
	reader.takeDigest(digest);
	// The tee has a prefix of the file: never a byte twice, never one
	// that was not there.
	if (teeing && file.compare(0, copy.str().size(), copy.str()) != 0)
		std::abort();
	return 0;
}
