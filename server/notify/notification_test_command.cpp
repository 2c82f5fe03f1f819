// The test command of the Notifications map.
#include "server/notify/notification_test_command.h"

#include "base/schema/device_types.h"
#include "base/schema/rule_types.h"
#include "common/msgmap/amsgmap.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/reply_route.h"
#include "server/notify/mail_request.h"
#include "server/notify/mail_test_account.h"
#include "server/notify/notification_executor.h"
#include "server/notify/notification_kinds.h"

namespace {

// The e-mail service's answer as the test's answer: its own fields and
// error, without the routing of the exchange it came by.
zt::message passedOn(zt::message reply)
{
	for (uint32_t key : {zt::SYS_TO, zt::SYS_SOURCE, zt::SYS_IS_REPLY, zt::SYS_WANTS_REPLY, zt::SYS_REQID,
			 zt::SYS_COMMAND, zt::SYS_USER, zt::SYS_PERMISSIONS, zt::SYS_SENDER_ADDR, zt::BUS_VIA})
		reply.remove(key);
	return reply;
}

}  // namespace

zt::message runNotificationTest(AMsgMap& notifications, NotificationExecutor& executor, const zt::message& request)
{
	ref<Notification> n(new Notification);
	n->load(request, MASK_CLIENT);
	if (n->typeID != NOTIFY_MAIL) {
		ref<NotificationEvent> event(new NotificationEvent);
		event->test = true;
		executor.execute(*n, *event);
		return {};
	}
	if (!notifications.looper())
		return zt::failedMsg("no bus to the e-mail service");
	// The texts go as they are written: the test has no event to fill them.
	// The subject says it is a test, as the events log's line does, so that
	// a reader does not take the unfilled template for a real event.
	zt::message mail = mailRequest(*n, kTestTextPrefix + n->mailSubject, n->textTemplate);
	n = nullptr;
	if (std::string error = mailTestTooLarge(mail); !error.empty())
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, error);
	// The charge goes with the answer (or the time-out); until then what
	// waits is the route of the answer, not the request.
	auto charge = std::make_shared<zt::ClientAccount::Ticket>();
	std::string refusal = mailTestAccount().charge(request.get<std::vector<uint32_t>>(zt::SYS_SOURCE),
		request.get<std::string>(zt::SYS_USER), mail.flatSize(), *charge);
	if (!refusal.empty())
		return zt::failedMsg(refusal);
	notifications.sendMessage(
		std::move(mail),
		[&notifications, route = zt::ReplyRoute::of(request), charge](const zt::message& reply) {
			charge->release();
			zt::message answer = passedOn(reply);
			zt::ReplyRoute(route).address(answer, notifications.path());
			if (notifications.looper())
				notifications.looper()->send(answer);
		},
		kMailTestTimeoutMs);
	return zt::Handler::noReply();
}
