// Paged listing of a remote handler's objects.
#include "server/link/remote_get_all.h"

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"

// The caller must hold the returned listing: the page callback has only a bare this, and dropping
// the listing drops page_, which cancels the request.
ref<RemoteGetAll> RemoteGetAll::start(ref<RequestChannel> channel, Callback onItem, Path target, Path fallback,
	uint32_t fieldMask, Callback onDone)
{
	// Held before the first request goes, so that its answer finds it alive.
	ref<RemoteGetAll> listing = new RemoteGetAll(std::move(channel), std::move(onItem), std::move(target),
		std::move(fallback), fieldMask, std::move(onDone));
	listing->requestNext(zt::BADID);
	return listing;
}

RemoteGetAll::RemoteGetAll(ref<RequestChannel> channel, Callback onItem, Path target, Path fallback, uint32_t fieldMask,
	Callback onDone)
	: channel_(std::move(channel)),
	  onItem_(std::move(onItem)),
	  onDone_(std::move(onDone)),
	  target_(std::move(target)),
	  fallback_(std::move(fallback)),
	  fieldMask_(fieldMask)
{
}

void RemoteGetAll::requestNext(uint32_t continuation)
{
	zt::message request;
	request.insert_vector(zt::SYS_TO, target_);
	request.insert(zt::SYS_COMMAND, zt::CMD_GETALL);
	request.insert(zt::OBJ_LIMIT, kPageObjects);
	if (continuation != zt::BADID)
		request.insert(zt::OBJ_CONTINUE, continuation);
	request.insert(zt::OBJ_FIELD_MASK, fieldMask_);
	// The 0 means no time-out, so an unanswered page leaves the listing waiting until it is
	// dropped.
	page_ = channel_->sendRequest(
		std::move(request), [this](const zt::message& page) { onPage(page); }, 0);
}

void RemoteGetAll::onPage(const zt::message& page)
{
	// The item and done callbacks may drop the listing.
	ref<RemoteGetAll> keep(this);
	if (zt::isError(page)) {
		// After the switch target_ equals fallback_, so a second missing handler ends the listing
		// instead of looping. The continuation belonged to the old target, hence the restart with
		// BADID.
		if (zt::getError(page) == zt::ERR_NO_HANDLER && !fallback_.empty() && target_ != fallback_) {
			target_ = fallback_;
			requestNext(zt::BADID);
			return;
		}
		finish(page);
		return;
	}
	for (const zt::message& item : page.get<std::vector<zt::message>>(zt::OBJ_ITEMS))
		if (onItem_)
			onItem_(item);
	// Only a missing OBJ_CONTINUE ends the listing, not a short page. With 250 objects in full
	// pages, three requests bring 100, 100 and 50.
	if (page.has(zt::OBJ_CONTINUE)) {
		requestNext(page.get<uint32_t>(zt::OBJ_CONTINUE));
		return;
	}
	zt::message done;
	done.insert(zt::OBJ_DONE, true);
	finish(done);
}

void RemoteGetAll::finish(const zt::message& result)
{
	// Let go before onDone_ runs, so no page is held once the owner hears of the end.
	page_ = nullptr;
	if (onDone_)
		onDone_(result);
}
