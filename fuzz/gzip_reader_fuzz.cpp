// Compressed data comes from uploaded backups and packages: any bytes must
// decompress or stop with an error, never crash, and a clean end never comes
// with an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "archive/gzip_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte picks the framing.
	const ZFraming framings[] = {ZFraming::gzip, ZFraming::zlib, ZFraming::raw};
	ZFraming framing = framings[data[0] % 3];
	std::istringstream source(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
	izstream z(source, framing);
	char piece[1000];
	uint64_t total = 0;
	while (z.read(piece, sizeof piece) || z.gcount() > 0) {
		total += uint64_t(z.gcount());
		if (total > (uint64_t(64) << 20))
			break;  // a small input that expands without end
	}
	if (z.ended() && !z.error().empty())
		std::abort();
	return 0;
}
