// A small process on the bus for black-box tests: it serves the numbers given
// on the command line (one connection for all) with a map of "things" at handler 1 (get, set, add, remove,
// paged get-all, count, change notifications) and records disconnect notices;
// a few commands make it send what it cannot (frames above the limit).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/courier/allocator.h"
#include "platform/courier/looper.h"
#include "platform/courier/paging.h"
#include "tests/bus/things_process.h"

namespace {

using namespace wardex::test::things;

// Keeps its things in memory and runs on the looper's thread alone, so it needs no locks. A change
// that takes effect is notified from inside its command, before the reply is returned.
class ThingMap : public zt::Handler {
	using message = zt::message;

public:
	ThingMap() : ids_(10000, 0xfffffffe) { policies_.set_policy(CMD_WHOAMI, 0xffffffff); }

	message cmdGetObj(const message&, uint32_t id) override
	{
		auto it = things_.find(id);
		return it == things_.end() ? zt::errorMsg(zt::ERR_NOT_FOUND, "") : it->second;
	}

	message cmdSetObj(const message& request, uint32_t id) override
	{
		auto it = things_.find(id);
		if (it == things_.end())
			return zt::errorMsg(zt::ERR_NOT_FOUND, "");
		// Merging replaces the fields sent and keeps the others. The id is put back only for the
		// notification, which carries the changed fields and not the whole thing: renaming thing
		// 10000 sends its id and new name.
		message change = fieldsOf(request);
		it->second.merge(change);
		change.insert(zt::OBJ_ID, id);
		notify(change);
		return {};
	}

	message cmdAddObj(const message& request) override
	{
		uint32_t id = ids_.allocate();
		if (id == zt::BADID)
			return zt::failedMsg("no free id");
		// An id sent by the client is dropped here, so a thing is stored only under the id just
		// allocated.
		message thing = fieldsOf(request);
		thing.insert(zt::OBJ_ID, id);
		things_[id] = thing;
		notify(thing);
		message reply;
		reply.insert(zt::OBJ_ID, id);
		return reply;
	}

	message cmdRemoveObj(const message&, uint32_t id) override
	{
		// An unknown id frees nothing and notifies nobody, yet gets the same empty reply, so a
		// repeated remove does no harm to the allocator.
		if (things_.erase(id)) {
			ids_.free(id);
			message gone;
			gone.insert(zt::OBJ_ID, id);
			gone.insert(zt::OBJ_REMOVED, 1u);
			notify(gone);
		}
		return {};
	}

	message cmdGetAll(const message&, uint32_t start, uint32_t count) override
	{
		// The map is sorted by id, which gives the pages a stable order.
		return zt::getAllPage(things_, start, count);
	}

	uint32_t objectCount() override { return uint32_t(things_.size()); }

	message cmdUnknown(const message& request, uint32_t command) override
	{
		if (command == CMD_DEPARTED) {
			message reply;
			reply.insert_vector(1, departed_);
			reply.insert(2, uint32_t(listeners().size()));
			// The first element of a subscriber's path is its connection number; an empty path is
			// listed as 0, so the list stays as long as the count in field 2.
			std::vector<uint32_t> connections;
			for (const zt::Path& listener : listeners())
				connections.push_back(listener.empty() ? 0 : listener.front());
			reply.insert_vector(3, connections);
			return reply;
		}
		if (command == CMD_BLAST) {
			// The payload is built once and sent as often as field 2 says; zero sends nothing and
			// still succeeds.
			message n;
			n.insert(1, zt::Raw{std::string(request.get<uint32_t>(1), 'x')});
			for (uint32_t i = 0; i < request.get<uint32_t>(2); i++)
				sendNotify(n);
			return {};
		}
		if (command == CMD_WHOAMI) {
			message reply;
			reply.insert(1, request.get<uint32_t>(zt::SYS_PERMISSIONS));
			reply.insert(2, request.get<std::string>(zt::SYS_USER));
			return reply;
		}
		if (command == CMD_BIG_REPLY) {
			message reply;
			reply.insert(1, zt::Raw{std::string(request.get<uint32_t>(1), 'x')});
			return reply;
		}
		if (command == CMD_BIG_ASK) {
			message ask;
			// The path leads back to this very connection and handler, so the request would have
			// to pass through the broker to be answered.
			ask.insert_vector(zt::SYS_TO, zt::Path{looper()->connNumber(), number()});
			ask.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
			ask.insert(1, zt::Raw{std::string(request.get<uint32_t>(1), 'x')});
			// The callback keeps a copy of the request, which replyMessage needs to answer after
			// this method has returned. An error, such as a request too large to send, is passed
			// on as the answer in the same way.
			sendMessage(
				ask, [this, request](const message& answer) { replyMessage(request, answer); }, 10000);
			return noReply();
		}
		if (command == CMD_SLOW) {
			// The timer has to outlive this call, so it is on the heap and its callback disposes
			// of it.
			auto* timer = new zt::Timer;
			timer->setCallback([this, request, timer] {
				message reply;
				reply.insert(1, std::string("late"));
				replyMessage(request, reply);
				// Deleting the timer directly would destroy the callback while it still runs, so
				// the deletion is posted to the looper.
				looper()->post([timer] { delete timer; });
			});
			timer->start(std::chrono::milliseconds(request.get<uint32_t>(1)));
			return noReply();
		}
		return Handler::cmdUnknown(request, command);
	}

	// Numbers are kept in order of arrival and never cleared. The path must not be empty.
	void cmdDisconnected(const zt::Path& departed) override { departed_.push_back(departed.front()); }

private:
	static message fieldsOf(const message& request)
	{
		// Routing fields and the id belong to the request, not to the thing, and would otherwise
		// be stored and notified with it.
		message fields = zt::withoutSystemFields(request);
		fields.remove(zt::OBJ_ID);
		return fields;
	}

	void notify(const message& item)
	{
		message n;
		n.insert_vector(zt::OBJ_ITEMS, std::vector<message>{item});
		sendNotify(n);
	}

	std::map<uint32_t, message> things_;
	zt::Allocator ids_;
	std::vector<uint32_t> departed_;
};

}  // namespace

int main(int argc, char** argv)
{
	std::vector<uint32_t> numbers;
	// Base 0 accepts decimal as well as hexadecimal with 0x, so 200 and 0xc8 name the same number.
	for (int i = 1; i < argc; i++)
		numbers.push_back(uint32_t(std::strtoul(argv[i], nullptr, 0)));
	if (numbers.empty())
		numbers.push_back(kNumber);
	// Blocked before the looper exists, so that an early SIGTERM stays pending instead of killing
	// the process.
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT});
	zt::Looper looper;
	std::string error;
	if (!looper.connect(numbers, &error)) {
		std::fprintf(stderr, "test_handler_process: %s\n", error.c_str());
		return 1;
	}
	ThingMap things;
	looper.addHandler(1, &things);
	looper.addSignal(SIGTERM, [&](int) { looper.leave(); });
	looper.addSignal(SIGINT, [&](int) { looper.leave(); });
	std::printf("test_handler_process: serving %u\n", numbers.back());
	// Output to a pipe or file is buffered in blocks, so without the flush the line could stay
	// unseen while the process runs.
	std::fflush(stdout);
	while (looper.step(true)) {
	}
	return 0;
}
