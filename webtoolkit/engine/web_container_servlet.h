// WebContainerServlet: the base of every toolkit application's servlet. Each
// request goes through the path filter, gets a Connection registered for its
// thread, finds and locks its session, and is answered by the service its
// "serviceId" names. The servlet owns the live sessions and their reaper.
#pragma once

#include "platform/webhost/bound_report.h"
#include "platform/webhost/servlet.h"
#include "webtoolkit/core/application.h"
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/container.h"
#include "webtoolkit/engine/service.h"
#include "webtoolkit/engine/session_room.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace ovk {

// When the library was loaded: sent as "Last-Modified" of cached services.
extern const time_t startupTime;

class WebContainerServlet : public Servlet, public SyncRefCount {
public:
	WebContainerServlet();
	~WebContainerServlet() override;

	void doGet(Context& context, const Request& request, Response& response) override;
	void doHead(Context& context, const Request& request, Response& response) override;
	void doPost(Context& context, const Request& request, Response& response) override;
	virtual bool isServiceExternal(const std::string& serviceId) const;
	virtual std::string getClassName() const { return "WebContainerServlet"; }
	// Makes the session's application; the base makes a plain one.
	virtual void newApplication(Reference<Application>& out);

	void process(const Request& request, Response& response, Context& context);
	void processConnection(Reference<Connection>& connection);
	Reference<Service> getService(Container* container, std::string serviceId) const;
	Reference<Container> getContainer(uint64_t id);
	// A new registered session with a fresh secure id; null when no secure
	// random bytes can be had, or (with *full set) when the session limits
	// leave no room for one more session of client.
	Container* startSession(const std::string& client = "", bool* full = nullptr);
	size_t sessionCount();

	// The defaults can be set in the environment of the host with
	// OVK_MAX_SESSIONS, OVK_MAX_CLIENT_SESSIONS and, in seconds,
	// OVK_SESSION_IN_USE_SECONDS.
	using SessionLimits = ovk::SessionLimits;
	void setSessionLimits(const SessionLimits& limits);
	SessionLimits getSessionLimits();

	static Reference<Connection> getActiveConnection();
	static Context* getContext();
	static Reference<Application> getActiveApplication();
	// Ticks of 10 ms: 10 minutes.
	static constexpr uint32_t kSessionTimeout = 60000;
	static uint32_t getSessionTimeout() { return kSessionTimeout; }
	// Of a session never initialized: one minute.
	static constexpr uint32_t kUninitializedSessionTimeout = 6000;
	// The longest the reaper sleeps, sessions or none.
	static constexpr unsigned kReaperPeriodSeconds = 20;
	static uint32_t getSystemHDFreeSpace(unsigned timeoutMs);

	// Arms the reaper on the host's looper in delaySeconds, unless a reaper
	// timer is pending already. Without a looper, nothing.
	void startWatcher(unsigned delaySeconds);
	// Erases the sessions idle for the timeout or longer and arms the next
	// run, at most kReaperPeriodSeconds away; returns its delay in seconds.
	unsigned massacre();

	// The file "OVK.Debug" serves, a router path under the platform root;
	// DebugPaneService::kDefaultPath until set.
	void setDebugPagePath(const std::string& routerPath);
	void setDebug(bool debug) { debug_ = debug; }
	bool getDebug() const { return debug_; }

private:
	struct ReaperLink;

	// Under containersLock_: whether a bound keeps client from one more
	// session (Refuse, with the bound). A full table makes room by moving the
	// session roomForNewSession picks out into *ended, which one in *endedWhich.
	SessionRoom makeRoomFor(const std::string& client, Reference<Container>* ended, std::string* endedWhich);

	std::map<uint64_t, Reference<Container>> sessions_;
	SessionLimits limits_;
	// Newcomers turned away, each bound's on its own so that each report
	// counts only its own refusals.
	BoundReport refusedFullReport_;
	BoundReport refusedPerClientReport_;
	// Page loads ended for newcomers; a session the browser took up that is
	// ended gets a line of its own.
	BoundReport endedPageLoadReport_;
	std::shared_mutex containersLock_;
	bool debug_ = false;
	// Shared with the reaper's timer on the looper, so that a timer that fires
	// after the servlet is gone finds nothing to run.
	std::shared_ptr<ReaperLink> reaper_;

	static std::map<std::thread::id, Reference<Connection>> connections_;
	static std::shared_mutex connectionLock_;
};

}  // namespace ovk
