// AMapMirror: a local copy of a remote map, kept current by the remote's
// change notifications and served locally as a handler (get, get-all, count).
// It tolerates a remote that is not there: it tries again every retry period.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/courier/full_reget.h"
#include "platform/courier/handler.h"
#include "platform/courier/runner.h"

namespace zt {

class AMapMirror : public Handler {
public:
	explicit AMapMirror(Path remotePath, uint32_t retryMs = 60000);
	~AMapMirror() override;

	// Subscribes to the remote and fetches it whole. Register the mirror on
	// the looper first: notifications are addressed to its number.
	void start();
	void stop();
	bool isReady() const { return ready_; }
	const Path& remotePath() const { return remotePath_; }
	const std::map<uint32_t, message>& entries() const { return entries_; }
	const message* entry(uint32_t id) const;

	message cmdGetObj(const message& request, uint32_t id) override;
	message cmdGetAll(const message& request, uint32_t start, uint32_t count) override;
	uint32_t objectCount() override { return uint32_t(entries_.size()); }
	void handleNotify(const message& notification) override;
	void cmdDisconnected(const Path& departed) override;

protected:
	// Hooks for subclasses; the entry is already changed when they run.
	virtual void entryChanged(uint32_t, const message&) {}
	virtual void entryRemoved(uint32_t, const message& /*old*/) {}
	virtual void mirrorReset() {}  // every entry was dropped
	virtual void mirrorReady() {}  // the whole remote map is here

private:
	void attempt();
	void failed();
	void reset();
	void applyItem(const message& item);

	Path remotePath_;
	uint32_t retryMs_;
	bool running_ = false;
	bool ready_ = false;
	std::map<uint32_t, message> entries_;
	std::vector<message> heldNotifications_;  // arrived while the full fetch runs
	std::unique_ptr<FullReget> reget_;
	std::shared_ptr<bool> alive_;
	Timer retry_;
};

}  // namespace zt
