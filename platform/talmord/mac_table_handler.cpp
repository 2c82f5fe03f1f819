#include "platform/talmord/mac_table_handler.h"

#include "platform/courier/errors.h"
#include "platform/courier/paging.h"
#include "platform/kitbag/plain_file.h"

namespace talmord {

namespace {

// The kernel's table is small; a file far larger is not one. Whatever sits at
// the path (a FIFO, a link, a device) is read only if it is a plain file, so
// the service's thread never waits on it; anything else reads as no table, as
// a missing file does.
constexpr size_t kMaxTableBytes = 4u << 20;

std::string readTable(const std::string& path)
{
	std::string text;
	zt::readPlainFile(path, kMaxTableBytes, text);
	return text;
}

}  // namespace

MacTableHandler::MacTableHandler(zt::ThinRunner& runner, std::string arpPath, std::chrono::milliseconds period)
	: arpPath_(std::move(arpPath)), period_(period), timer_({}, &runner)
{
	timer_.setCallback([this] {
		refresh();
		if (hasListeners())
			timer_.start(period_);
	});
}

void MacTableHandler::refresh()
{
	std::vector<zt::message> changes = table_.update(parseArpTable(readTable(arpPath_)));
	if (changes.empty() || !hasListeners())
		return;
	zt::message notification;
	notification.insert_vector(zt::OBJ_ITEMS, std::move(changes));
	sendNotify(notification);
}

zt::message MacTableHandler::cmdGetAll(const zt::message&, uint32_t start, uint32_t count)
{
	// A paged read goes on over the items of its first page's reading, so
	// that the ids it continues from stay valid.
	if (start == zt::BADID)
		refresh();
	return zt::getAllPage(table_.items(), start, count);
}

zt::message MacTableHandler::cmdGetObj(const zt::message&, uint32_t id)
{
	refresh();
	auto it = table_.items().find(id);
	return it == table_.items().end() ? zt::errorMsg(zt::ERR_NOT_FOUND, "") : it->second;
}

uint32_t MacTableHandler::objectCount()
{
	refresh();
	return uint32_t(table_.items().size());
}

void MacTableHandler::listenerAdded(const zt::Path&, const zt::message&)
{
	// The subscriber fetches the whole table next; changes count from then.
	refresh();
	if (!timer_.isActive())
		timer_.start(period_);
}

void MacTableHandler::listenerRemoved(const zt::Path&)
{
	if (!hasListeners())
		timer_.stop();
}

}  // namespace talmord
