/*
 * Packs a call into a message and unpacks it on the receiving side; both directions use the same
 * keys and carry pointers as integers, so the two functions must change together.
 */
#include "platform/webhost/web_watcher.h"

#include "platform/courier/keys.h"
#include "platform/courier/looper.h"

namespace {

// Widens a u32 field to 64 bits; a field of another kind is read as u64.
uint64_t readAddress(const zt::message& msg, uint32_t key)
{
	if (msg.kind(key) == zt::FieldKind::U32)
		return msg.get<uint32_t>(key);
	return msg.get<uint64_t>(key);
}

}  // namespace

zt::message webWatcherMessage(WatchedCall call, void* object, unsigned delaySeconds)
{
	zt::message msg;
	msg.insert_vector(zt::SYS_TO, std::vector<uint32_t>{kWebWatcherService, kWebWatcherHandler});
	msg.insert(zt::SYS_COMMAND, kWebWatcherCommand);
	msg.insert(kWatchFunction, uint64_t(reinterpret_cast<uintptr_t>(call)));
	msg.insert(kWatchObject, uint64_t(reinterpret_cast<uintptr_t>(object)));
	msg.insert(kWatchDelay, uint32_t(delaySeconds));
	return msg;
}

std::optional<WatchRequest> readWatchRequest(const zt::message& msg)
{
	// Only the function is tested for zero: an object address of 0 is passed on as a null pointer.
	uint64_t call = readAddress(msg, kWatchFunction);
	if (call == 0)
		return std::nullopt;
	return WatchRequest{reinterpret_cast<WatchedCall>(uintptr_t(call)),
		reinterpret_cast<void*>(uintptr_t(readAddress(msg, kWatchObject))), msg.get<uint32_t>(kWatchDelay)};
}

bool onHostLooperThread()
{
	// A thread for which getLooper() gives null counts as not being the looper thread.
	zt::Looper* looper = zt::getLooper();
	return looper && looper->isRunnerThread();
}
