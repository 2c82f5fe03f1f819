// RemoteGetAll: lists every object of a remote handler through a request
// channel, one page of at most 100 objects at a time. A handler that is not
// there (error 0xfe0002) is tried once more on a fallback path, from the start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/object/refobject.h"
#include "platform/courier/message.h"
#include "server/link/request_channel.h"

class RemoteGetAll : public RefObject {
public:
	using Callback = std::function<void(const zt::message&)>;
	using Path = std::vector<uint32_t>;

	static constexpr uint32_t kPageObjects = 100;

	// Starts the listing of target. onItem gets each object in order; onDone
	// once at the end, with {OBJ_DONE: true} or with the error answer that
	// ended it. An empty fallback means none. Dropping the listing stops it.
	[[nodiscard]] static ref<RemoteGetAll> start(ref<RequestChannel> channel, Callback onItem, Path target,
		Path fallback, uint32_t fieldMask, Callback onDone);

	const Path& target() const { return target_; }

private:
	RemoteGetAll(ref<RequestChannel> channel, Callback onItem, Path target, Path fallback, uint32_t fieldMask,
		Callback onDone);
	// continuation: OBJ_CONTINUE of the last page, BADID for the first page.
	void requestNext(uint32_t continuation);
	void onPage(const zt::message& page);
	void finish(const zt::message& result);

	ref<RequestChannel> channel_;
	Callback onItem_;
	Callback onDone_;
	Path target_;
	Path fallback_;
	uint32_t fieldMask_;
	ref<PendingRequest> page_;  // the page being fetched
};
