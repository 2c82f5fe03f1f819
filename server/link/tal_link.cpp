// Connection attempts, login, keep-alive and the retry delays of a link.
#include "server/link/tal_link.h"

#include <chrono>
#include <ctime>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/kitbag/address.h"

// Keeps one link to a router alive by moving through connecting, login, keep-alive and waiting to
// retry. Each phase arms the same timer, which replaces the step armed before, so one next step is
// pending at a time. A failure goes through retryLater, which drops the connection and schedules
// connect; a missed keep-alive calls connect directly. Status listeners hear of changes and get
// the channel only while the link is up.
std::string nextAttemptTime(uint32_t seconds)
{
	time_t now = time_t(zt::wallSeconds());
	time_t then = now + time_t(seconds);
	struct tm today {};
	struct tm at {};
	localtime_r(&now, &today);
	localtime_r(&then, &at);
	const char* format = "%b/%d/%Y %H:%M:%S";
	// Only as much date as needed: 30 seconds after 23:59:50 on 31 December falls in another year,
	// so the full date is shown.
	if (at.tm_year == today.tm_year)
		format = at.tm_yday == today.tm_yday ? "%H:%M:%S" : "%b/%d %H:%M:%S";
	char text[64];
	strftime(text, sizeof text, format, &at);
	return text;
}

TalLink::TalLink(LinkEnvironment& environment) : environment_(environment), listeners_(new LinkStatusListeners) {}

TalLink::~TalLink()
{
	// The timer, request and registration hold callbacks that capture this, so they end before the
	// channel does.
	timer_.stop();
	pending_ = nullptr;
	connRegistration_ = nullptr;
	channel_ = nullptr;
}

ref<LinkStatusRecord> TalLink::addStatusListener(LinkStatusRecord::Callback callback)
{
	return listeners_->add(std::move(callback));
}

void TalLink::arm(uint32_t ms, std::function<void()> then)
{
	timer_.setCallback(std::move(then));
	timer_.start(std::chrono::milliseconds(ms));
}

void TalLink::setStatus(bool connected, const std::string& text)
{
	// Listeners are called only when the state or the text changes.
	if (connected == connected_ && text == status_)
		return;
	connected_ = connected;
	status_ = text;
	// A listener may drop the last outside reference to the link.
	ref<TalLink> keep(this);
	listeners_->fire(connected ? channel_.get() : nullptr, text);
}

void TalLink::connect()
{
	uint32_t agentId = settings_.agentId == zt::BADID ? environment_.configAgentId() : settings_.agentId;
	std::string name = environment_.deviceName(agentId) + "-" + zt::IPv4::fromBe32(settings_.address).toString() + ":" +
		std::to_string(kManagementPort) + "-" + (settings_.secure ? "1" : "0");
	ref<AgentConn> connection = new AgentConn(environment_, agentId, name);
	connection->open(settings_.address, settings_.secure, settings_.user, settings_.password,
		[this](bool loggedIn) { onOpen(loggedIn); });
	connRegistration_ = connection->addStatusListener([this](const std::string& text) {
		uint32_t interval = environment_.connInterval();
		// An interval of 60 gives 30 to 89 seconds, so that links lost together do not all return
		// together.
		retryLater(text, interval / 2 + environment_.random() % interval);
	});
	pending_ = nullptr;
	// The previous channel goes, and with it the previous connection.
	channel_ = new RequestChannel(connection);
	// This limit covers the login as well: onOpen does not arm the timer again, and the login
	// request has no time-out of its own. It ends when loggedIn arms the keep-alive.
	arm(environment_.connInterval() * 1000,
		[this] { retryLater("connection timeout", environment_.random() % environment_.connInterval()); });
	setStatus(false, "connecting");
}

void TalLink::retryLater(const std::string& text, uint32_t seconds)
{
	ref<TalLink> keep(this);
	pending_ = nullptr;
	connRegistration_ = nullptr;
	channel_ = nullptr;
	std::string status = text + ", next attempt at " + nextAttemptTime(seconds);
	// The retry is armed before listeners hear the status that announces it.
	arm(seconds * 1000, [this] { connect(); });
	setStatus(false, status);
}

void TalLink::onOpen(bool loggedIn)
{
	// A connection that reports itself already logged in skips the login request.
	if (loggedIn) {
		this->loggedIn();
		return;
	}
	zt::message login;
	login.insert(zt::SYS_COMMAND, kLoginCommand);
	login.insert_vector(zt::SYS_TO, std::vector<uint32_t>{13, 4});
	login.insert(kLoginUser, settings_.user);
	login.insert(kLoginKind, uint32_t(1));
	login.insert(kLoginPassword, settings_.password);
	pending_ = channel_->sendRequest(
		std::move(login), [this](const zt::message& reply) { onLoginReply(reply); }, 0);
}

void TalLink::onLoginReply(const zt::message& reply)
{
	if (zt::isError(reply)) {
		// A refused login waits its own fixed interval, without the random spread.
		retryLater(zt::getErrorText(reply), environment_.connIntervalAuthFailed());
		return;
	}
	loggedIn();
}

void TalLink::loggedIn()
{
	pending_ = nullptr;
	arm(kKeepAliveMs, [this] { sendKeepAlive(); });
	setStatus(true, "ok");
}

void TalLink::sendKeepAlive()
{
	// The answer's callback arms the timer again and so replaces the reconnect armed at the end of
	// this method. The next keep-alive therefore follows kKeepAliveMs after the answer, not after
	// the sending.
	zt::message keepAlive;
	keepAlive.insert(zt::SYS_COMMAND, zt::CMD_KEEPALIVE);
	keepAlive.insert_vector(zt::SYS_TO, std::vector<uint32_t>{20});
	// Any answer, error or not, shows the router is there, but the connection
	// service's own word that the link to it ended: then a new attempt at
	// once, as after a keep-alive without answer (from the timer: the
	// channel that delivers this answer goes with the attempt).
	pending_ = channel_->sendRequest(
		std::move(keepAlive),
		[this](const zt::message& reply) {
			if (zt::isError(reply) && zt::getErrorText(reply) == kLinkClosedText)
				arm(0, [this] { connect(); });
			else
				arm(kKeepAliveMs, [this] { sendKeepAlive(); });
		},
		0);
	// Without an answer in time, a new attempt at once.
	arm(kKeepAliveMs, [this] { connect(); });
}
