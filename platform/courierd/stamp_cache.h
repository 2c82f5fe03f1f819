// The stamps the broker splices into a forwarded frame, kept flattened from
// one frame of a sender to its next: the frames one sender sends along one
// path (a client walking the pages of a map, the server sending them back)
// carry the same stamps, so these are built and flattened once for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/courier/flat_view.h"
#include "platform/courierd/routing.h"

namespace courierd {

// The longest path (elements) and SYS_SOURCE field (flattened bytes) whose
// stamps a connection keeps for itself.
constexpr size_t kKeptStampPath = 16;
constexpr size_t kKeptStampSource = 256;

class StampCache {
public:
	// The stamps (forwardStamps, and BUS_VIA when via holds one) of frame,
	// whose SYS_TO is to, from the connection numbered connection (never
	// reused while the broker runs) stamping senderNumber and sender. Built
	// only when one of these, or the frame's SYS_SOURCE, differs from the
	// previous call's; the view is valid until the next call.
	const zt::FlatView& stampsFor(uint64_t connection, const Path& to, const zt::FlatView& frame, uint32_t senderNumber,
		const Identity& sender, std::optional<uint32_t> via);

private:
	bool built_ = false;
	// What the stamps were built from: a connection's identity is fixed
	// from its hello on, so its number stands for it.
	uint64_t connection_ = 0;
	Path to_;
	std::string source_;  // the frame's SYS_SOURCE field as flattened, empty for none
	uint32_t senderNumber_ = 0;
	std::optional<uint32_t> via_;
	std::string flat_;
	zt::FlatView stamps_;
};

}  // namespace courierd
