#include "webtoolkit/engine/web_container_servlet.h"

#include "platform/courier/keys.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "platform/webhost/tdout.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/random.h"
#include "webtoolkit/engine/page_services.h"
#include "webtoolkit/engine/session_clock.h"
#include "webtoolkit/engine/session_room.h"
#include "webtoolkit/engine/synchronize_service.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace ovk {

const time_t startupTime = time(nullptr);

std::map<std::thread::id, Reference<Connection>> WebContainerServlet::connections_;
std::shared_mutex WebContainerServlet::connectionLock_;

struct WebContainerServlet::ReaperLink {
	std::mutex lock;  // held while the timer runs the reaper, and to detach
	WebContainerServlet* servlet;
	bool armed = false;  // touched on the looper thread only
};

namespace {

// The toolkit's debug lines go to the host's debug stream, under the host's
// switches.
class HostDebugStream : public DebugStream {
public:
	bool isOn() const override { return tdoutIsOn(); }
	void writeLine(const std::string& line) override { tdoutWrite(line + "\n"); }
};

size_t limitFromEnvironment(const char* name, size_t fallback)
{
	const char* text = std::getenv(name);
	if (!text || !*text)
		return fallback;
	char* end = nullptr;
	unsigned long long value = std::strtoull(text, &end, 10);
	return *end || text[0] == '-' ? fallback : size_t(value);
}

// Top folders that count as whole words only: a path that runs on past one of
// them with more of a word ("/username", not "/user/x" or "/user?x") is not
// the toolkit's, and gets no answer from it.
constexpr const char* kWholeWordFolders[] = {"/memberhub", "/user"};

bool pathIsFiltered(const std::string& path)
{
	for (const std::string word : kWholeWordFolders) {
		if (path.size() > word.size() && path.compare(0, word.size(), word) == 0) {
			char next = path[word.size()];
			return next != '/' && next != '?';
		}
	}
	return false;
}

}  // namespace

WebContainerServlet::WebContainerServlet() : reaper_(std::make_shared<ReaperLink>())
{
	static HostDebugStream hostStream;
	setDebugStream(&hostStream);
	reaper_->servlet = this;
	limits_.total = limitFromEnvironment("OVK_MAX_SESSIONS", limits_.total);
	limits_.perClient = limitFromEnvironment("OVK_MAX_CLIENT_SESSIONS", limits_.perClient);
	// Past the session timeout every session is gone anyway.
	constexpr uint32_t ticksPerSecond = 1000 / kMsPerTick;
	size_t inUseSeconds = limitFromEnvironment("OVK_SESSION_IN_USE_SECONDS", limits_.inUseTicks / ticksPerSecond);
	limits_.inUseTicks = uint32_t(std::min<size_t>(inUseSeconds, kSessionTimeout / ticksPerSecond) * ticksPerSecond);
	Reference<WindowHtmlService> page = new WindowHtmlService();
	serviceregistry::registerService(page.get());
	serviceregistry::registerService(new NewInstanceService(page.get()));
	serviceregistry::registerService(new SessionExpiredService());
	serviceregistry::registerService(new SynchronizeService());
	serviceregistry::registerService(new AsyncMonitorService());
	serviceregistry::registerService(new BlankHtmlService());
	serviceregistry::registerService(new DebugPaneService());
}

WebContainerServlet::~WebContainerServlet()
{
	std::lock_guard detach(reaper_->lock);
	reaper_->servlet = nullptr;
}

void WebContainerServlet::setDebugPagePath(const std::string& routerPath)
{
	serviceregistry::registerService(new DebugPaneService(routerPath));
}

void WebContainerServlet::doGet(Context& context, const Request& request, Response& response)
{
	process(request, response, context);
}

void WebContainerServlet::doHead(Context& context, const Request& request, Response& response)
{
	doGet(context, request, response);
}

void WebContainerServlet::doPost(Context& context, const Request& request, Response& response)
{
	process(request, response, context);
}

bool WebContainerServlet::isServiceExternal(const std::string&) const { return false; }

void WebContainerServlet::newApplication(Reference<Application>& out) { out = new Application(); }

void WebContainerServlet::process(const Request& request, Response& response, Context& context)
{
	if (pathIsFiltered(request.getPath()))
		return;
	Reference<Connection> connection = new Connection(this, request, response, context);
	const std::thread::id self = std::this_thread::get_id();
	Reference<Connection> replaced;
	{
		std::unique_lock lock(connectionLock_);
		Reference<Connection>& entry = connections_[self];
		replaced = std::move(entry);
		entry = connection;
	}
	processConnection(connection);
	{
		std::unique_lock lock(connectionLock_);
		replaced = std::move(connections_[self]);
		connections_.erase(self);
	}
}

void WebContainerServlet::processConnection(Reference<Connection>& connection)
{
	Reference<HttpServletRequest> request = connection->getRequest();
	if (!request)
		return;
	uint64_t id = request->getSessIDFromCookie();
	Reference<Container> container;
	if (id != 0 && id != kNoSessionCookie)
		container = getContainer(id);
	connection->setContainer(container.get());
	if (container)
		container->touch();
	std::string serviceId = request->getParameter("serviceId");
	// The session id stays out of the debug stream: it is the session's key.
	debugOut("requested service = ", serviceId);
	Reference<Service> service = getService(container.get(), serviceId);
	if (!service) {
		debugOut("service not found");
		return;
	}
	if (service->getVersion() != -1) {
		Response& response = connection->getResponse();
		response.addHeader("Cache-Control", "max-age=3600", false);
		response.expires = time(nullptr) + 86400;
		response.addHeader("Last-Modified", static_cast<int>(startupTime), false);
	}
	service->service(connection);
}

Reference<Service> WebContainerServlet::getService(Container* container, std::string serviceId) const
{
	if (!isServiceExternal(serviceId)) {
		if (!container)
			serviceId = serviceId.empty() ? "OVK.NewInstance" : "OVK.Expired";
		else if (serviceId.empty())
			serviceId = "OVK.Default";
	}
	debugOut("get service = ", serviceId);
	return serviceregistry::getService(serviceId);
}

Reference<Container> WebContainerServlet::getContainer(uint64_t id)
{
	std::shared_lock lock(containersLock_);
	auto it = sessions_.find(id);
	return it == sessions_.end() ? Reference<Container>() : it->second;
}

size_t WebContainerServlet::sessionCount()
{
	std::shared_lock lock(containersLock_);
	return sessions_.size();
}

void WebContainerServlet::setSessionLimits(const SessionLimits& limits)
{
	std::unique_lock lock(containersLock_);
	limits_ = limits;
}

WebContainerServlet::SessionLimits WebContainerServlet::getSessionLimits()
{
	std::shared_lock lock(containersLock_);
	return limits_;
}

SessionRoom WebContainerServlet::makeRoomFor(const std::string& client, Reference<Container>* ended,
	std::string* endedWhich)
{
	const uint32_t now = getTicks();
	std::vector<SessionSeat> seats;
	std::vector<std::map<uint64_t, Reference<Container>>::iterator> where;
	seats.reserve(sessions_.size());
	where.reserve(sessions_.size());
	for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
		const Container& session = *it->second;
		seats.push_back({session.getClientAddress(), session.isInitialized(), uint32_t(now - session.getLastTouch())});
		where.push_back(it);
	}
	SessionRoom room = roomForNewSession(seats, client, limits_);
	if (room.verdict == SessionRoom::Verdict::EndOne) {
		*ended = std::move(where[room.ended]->second);
		*endedWhich = room.reason;
		sessions_.erase(where[room.ended]);
	}
	return room;
}

Container* WebContainerServlet::startSession(const std::string& client, bool* full)
{
	debugOut(getClassName(), "::startSession()");
	Container* container = nullptr;
	size_t count = 0;
	Reference<Container> ended;  // released after the lock
	std::string endedWhich;
	{
		std::unique_lock lock(containersLock_);
		// Past the limits the newcomer is refused, unless a session may
		// make room for it.
		SessionRoom room = makeRoomFor(client, &ended, &endedWhich);
		if (room.verdict == SessionRoom::Verdict::Refuse) {
			lock.unlock();
			BoundReport& report = room.bound == SessionRoom::Bound::PerClient ? refusedPerClientReport_
																			  : refusedFullReport_;
			report.hit(room.reason + ": refused a new session for " + client);
			if (full)
				*full = true;
			return nullptr;
		}
		uint64_t id = 0;
		// Ids are the sessions' only credential: secure random, never 0 (an
		// empty cookie) nor all ones (no cookie), never one in use.
		do {
			if (getSecureRandom(&id, sizeof id) != static_cast<int>(sizeof id))
				return nullptr;
		} while (id == 0 || id == kNoSessionCookie || sessions_.count(id));
		container = new Container(id);
		container->setClientAddress(client);
		sessions_.emplace(id, container);
		count = sessions_.size();
	}
	if (ended) {
		const std::string line = "session table full (" + std::to_string(count) + " sessions): ended " + endedWhich +
			", of " + ended->getClientAddress() + ", for a new one of " + client;
		// A session someone took up is ended only once it has been out of use
		// for a while, so these lines come no faster than sessions idle; a
		// flood of page loads ending each other would flood the log.
		if (ended->isInitialized())
			zt::logWarning({}, line);
		else
			endedPageLoadReport_.hit(line);
	}
	if (count == 1)
		startWatcher(kReaperPeriodSeconds);
	return container;
}

Reference<Connection> WebContainerServlet::getActiveConnection()
{
	std::shared_lock lock(connectionLock_);
	auto it = connections_.find(std::this_thread::get_id());
	return it == connections_.end() ? Reference<Connection>() : it->second;
}

Context* WebContainerServlet::getContext()
{
	Reference<Connection> connection = getActiveConnection();
	return connection ? &connection->getContext() : nullptr;
}

Reference<Application> WebContainerServlet::getActiveApplication()
{
	Reference<Connection> connection = getActiveConnection();
	Reference<Container> container = connection ? connection->getContainer() : nullptr;
	return container ? container->getApplication() : nullptr;
}

uint32_t WebContainerServlet::getSystemHDFreeSpace(unsigned timeoutMs)
{
	Context* context = getContext();
	if (!context)
		return 0;
	zt::message request;
	request.insert_vector(zt::SYS_TO, std::vector<uint32_t>{24, 2});
	request.insert(zt::OBJ_FIELD_MASK, uint32_t(5));
	request.insert(zt::SYS_COMMAND, uint32_t(zt::CMD_GET));
	zt::message reply = context->exchangeMessage(request, static_cast<int>(timeoutMs));
	return reply.get<uint32_t>(11, 0);
}

void WebContainerServlet::startWatcher(unsigned delaySeconds)
{
	zt::Looper* looper = zt::getLooper();
	if (!looper)
		return;
	std::weak_ptr<ReaperLink> weak = reaper_;
	// The timer is armed on the looper itself, which owns its timers: nothing
	// of the servlet travels through a message.
	auto arm = [weak, looper, delaySeconds] {
		std::shared_ptr<ReaperLink> link = weak.lock();
		if (!link || link->armed)
			return;
		link->armed = true;
		looper->addTimer(std::chrono::seconds(delaySeconds), [weak] {
			std::shared_ptr<ReaperLink> link = weak.lock();
			if (!link)
				return;
			std::lock_guard running(link->lock);
			link->armed = false;
			if (link->servlet)
				link->servlet->massacre();
		});
	};
	if (looper->isRunnerThread())
		arm();
	else
		looper->post(arm);
}

unsigned WebContainerServlet::massacre()
{
	std::vector<Reference<Container>> expired;  // released after the lock
	uint32_t smallest = 0;
	bool anyAlive = false;
	{
		std::unique_lock lock(containersLock_);
		const uint32_t now = getTicks();
		for (auto it = sessions_.begin(); it != sessions_.end();) {
			// Modulo 2^32: a session touched just before the counter wraps still
			// has its whole time.
			uint32_t remaining = it->second->getSessionEndTime() - now;
			if (remaining >= 1 && remaining <= kSessionTimeout) {
				if (!anyAlive || remaining < smallest)
					smallest = remaining;
				anyAlive = true;
				++it;
			} else {
				expired.push_back(std::move(it->second));
				it = sessions_.erase(it);
			}
		}
	}
	// A session made while the reaper sleeps may end long before those seen
	// now (one never initialized ends after a minute), so the reaper never
	// sleeps longer than its period.
	unsigned delay = kReaperPeriodSeconds;
	if (anyAlive)
		delay = std::min(delay, smallest / 100 + 1);
	startWatcher(delay);
	return delay;
}

}  // namespace ovk
