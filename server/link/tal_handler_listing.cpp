// Merged listings and counts of a mirror: the pages of every linked router
// collected into pages of the mirror's own, and the sum of their counts.
#include <algorithm>

#include "platform/courier/errors.h"
#include "platform/courier/paging.h"
#include "server/link/mirror_records.h"

// Gathers the routers' items into one queue per listing and hands them out page by page, and adds
// up their counts. A getall opens a listing or continues one by number; each router's answer
// passes through collect, which queues items and lets sendPage answer the waiting client. A
// listing ends when no router is outstanding and the queue is empty, or when its timer expires.
// Finished listings, counts and requests are freed at the loop's next turn, since their own
// callbacks may still be running.
void TalHandler::mergedListing(const zt::message& msg)
{
	uint32_t continuation = msg.get<uint32_t>(zt::OBJ_CONTINUE, zt::BADID);
	Listing* listing = findListing(continuation);
	// An unknown or expired continuation also gets a new listing, but no router is asked for it,
	// so the client receives an empty last page.
	if (!listing) {
		auto made = std::make_unique<Listing>();
		made->number = nextListing_;
		// Numbers run from 1 to 0xfffffffe and then start again at 1.
		nextListing_ = nextListing_ >= 0xfffffffe ? 1 : nextListing_ + 1;
		if (msg.has(zt::OBJ_FIELD_MASK))
			made->fieldMask = msg.get<uint32_t>(zt::OBJ_FIELD_MASK);
		uint32_t number = made->number;
		made->expiry.setCallback([this, number] { dropListing(number); });
		listing = made.get();
		listings_[number] = std::move(made);
	}
	listing->expiry.start(std::chrono::milliseconds(kListingIdleMs));
	if (!listing->waiting.empty())
		log(0, "getall on getall " + msg.dump2());
	listing->waiting = msg;
	if (continuation == zt::BADID)
		if (DeviceLinks* links = registry_.links())
			for (uint32_t device : std::vector<uint32_t>(links->linkedDevices())) {
				// Without subscribers the routers send no notifications here, so ids learned
				// earlier may be out of date and are marked before the fetch.
				if (subscribers_.empty())
					markStale(device);
				fetchForList(*listing, device, zt::BADID);
			}
	sendPage(*listing);
}

TalHandler::Listing* TalHandler::findListing(uint32_t number)
{
	auto it = listings_.find(number);
	return it == listings_.end() ? nullptr : it->second.get();
}

void TalHandler::collect(uint32_t number, uint32_t device, std::vector<zt::message> items)
{
	Listing* listing = findListing(number);
	// An answer that comes after its listing was dropped is ignored.
	if (!listing)
		return;
	// Kept flattened, so that sendPage can add up page sizes from the stored strings.
	for (const zt::message& item : items)
		listing->items.push_back(item.flatten());
	routerAnswered(number, device);
}

void TalHandler::routerAnswered(uint32_t number, uint32_t device)
{
	Listing* listing = findListing(number);
	if (!listing)
		return;
	// The answered request may be the one running this: it goes at the next turn.
	auto it = listing->routers.find(device);
	if (it != listing->routers.end()) {
		ref<PendingRequest> done = std::move(it->second);
		listing->routers.erase(it);
		zt::getRunner()->post([done] {});
	}
	// With no client waiting, the items stay queued for the next getall.
	if (!listing->waiting.empty())
		sendPage(*listing);
}

void TalHandler::sendPage(Listing& listing)
{
	// Nothing to hand out yet, but a router may still bring items: the request stays waiting.
	if (listing.items.empty() && !listing.routers.empty())
		return;
	std::vector<zt::message> page;
	size_t bytes = 0;
	// The first item always goes, whatever its size, so that paging advances.
	while (!listing.items.empty() && page.size() < zt::kPageMaxObjects &&
		(page.empty() || bytes + listing.items.front().size() <= zt::kPageMaxBytes)) {
		zt::message item;
		// An item that does not parse is left out but still removed from the queue, so it cannot
		// hold up paging.
		if (item.parse(listing.items.front()) == zt::ParseError::None)
			page.push_back(std::move(item));
		bytes += listing.items.front().size();
		listing.items.pop_front();
	}
	zt::message answer;
	answer.insert_vector(zt::OBJ_ITEMS, std::move(page));
	// Say two routers are asked and the first brings three small items: they go out with a
	// continuation. If the second then has none, the next getall gets an empty page without one,
	// which ends the listing.
	bool more = !listing.routers.empty() || !listing.items.empty();
	if (more)
		answer.insert(zt::OBJ_CONTINUE, listing.number);
	zt::message request = std::move(listing.waiting);
	listing.waiting = {};
	reply(request, std::move(answer));
	if (!more)
		dropListing(listing.number);
}

void TalHandler::dropListing(uint32_t number)
{
	auto it = listings_.find(number);
	if (it == listings_.end())
		return;
	// Called from the listing's own callbacks and timer: it goes at the next turn.
	std::shared_ptr<Listing> gone(std::move(it->second));
	listings_.erase(it);
	zt::getRunner()->post([gone] {});
}

void TalHandler::count(const zt::message& msg)
{
	log(0, "cmdGetCount");
	DeviceLinks* links = registry_.links();
	std::vector<uint32_t> linked = links ? links->linkedDevices() : std::vector<uint32_t>{};
	auto made = std::make_unique<Count>();
	made->request = msg;
	Count* count = made.get();
	// Listed before any router is asked, because countDone finds and removes the count there.
	counts_.push_back(std::move(made));
	for (uint32_t device : linked) {
		zt::message ask = zt::withoutSystemFields(msg);
		ask.insert_vector(zt::SYS_TO, path());
		ask.insert(zt::SYS_COMMAND, zt::CMD_COUNT);
		ref<PendingRequest> asked = this->ask(device, std::move(ask), [this, count, device](const zt::message& reply) {
			// A failed router adds nothing: answers of 12, an error and 5 give 17.
			if (zt::isError(reply))
				log(device, "onGetCount: " + zt::getErrorText(reply));
			auto it = count->routers.find(device);
			// The router's link went or it was counted before, as with a late answer after a
			// time-out.
			if (it == count->routers.end())
				return;
			zt::getRunner()->post([done = std::move(it->second)] {});
			count->routers.erase(it);
			if (!zt::isError(reply))
				count->total += reply.get<uint32_t>(zt::OBJ_COUNT);
			if (count->routers.empty())
				countDone(*count);
		});
		if (asked)
			count->routers[device] = asked;
	}
	// With no router linked, nobody else would ever answer.
	if (count->routers.empty())
		countDone(*count);
}

void TalHandler::countDone(Count& count)
{
	zt::message answer;
	answer.insert(zt::OBJ_COUNT, count.total);
	reply(count.request, std::move(answer));
	auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.get() == &count; });
	if (it == counts_.end())
		return;
	// The count leaves the list now but lives until the next turn, so callers still holding the
	// reference do not dangle.
	std::shared_ptr<Count> gone(std::move(*it));
	counts_.erase(it);
	zt::getRunner()->post([gone] {});
}
