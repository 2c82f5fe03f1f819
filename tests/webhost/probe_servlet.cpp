// A servlet plug-in for the host's tests: each path below its mount shows one
// thing the host hands a servlet, as "key=value" lines.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/courier/looper.h"
#include "platform/webhost/request_target.h"
#include "platform/webhost/servlet.h"
#include "platform/webhost/web_watcher.h"

namespace {

// Answers each request according to its path below the mount, taking its settings from the query,
// where a missing parameter reads as empty text. doGet picks the branch, doPost reports on the
// body, and showRequest and showTimer write the longer answers. Requests on one ProbeServlet share
// its Gathering, which is why that has a mutex. A TimerProbe belongs to a single request instead,
// and is shared with the looper thread through armTimer and the timer it sets.
std::string param(const Request& request, const char* name)
{
	return queryParameter(request.getQuery(), name).value_or("");
}

// Requests of /together wait here until n of them are inside at once.
class Gathering {
public:
	// Waiting releases the mutex, which lets the others in to be counted. The count is never
	// lowered, so a later call with the same n passes at once; false means ten seconds went by
	// with too few.
	bool meet(unsigned n)
	{
		std::unique_lock<std::mutex> lock(mutex_);
		inside_++;
		changed_.notify_all();
		bool met = changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inside_ >= n; });
		return met;
	}

private:
	std::mutex mutex_;
	std::condition_variable changed_;
	unsigned inside_ = 0;
};

struct TimerProbe {
	std::mutex mutex;
	std::condition_variable fired;
	bool watcherOnLooper = false;
	bool timerDone = false;
	bool timerOnLooper = false;
};

void armTimer(void* object, unsigned delay)
{
	auto* probe = static_cast<TimerProbe*>(object);
	probe->watcherOnLooper = onHostLooperThread();
	zt::getLooper()->addTimer(std::chrono::milliseconds(delay * 10), [probe] {
		std::lock_guard<std::mutex> lock(probe->mutex);
		probe->timerOnLooper = onHostLooperThread();
		probe->timerDone = true;
		// Notified with the mutex held: the waiting request cannot see timerDone and delete the
		// probe until this callback lets go.
		probe->fired.notify_all();
	});
}

class ProbeServlet : public Servlet {
public:
	bool isDirectory() override { return true; }

	void doGet(Context& context, const Request& request, Response& response) override
	{
		std::string relative;
		request.getRelativePath(&relative);
		// This case and the next two leave before getBufferedOutput is called, so the response
		// holds no text from here.
		if (relative == "/nothing")
			return;
		if (relative == "/throw")
			throw std::runtime_error("probe failure");
		if (relative == "/file") {
			response.sendFile(param(request, "path"));
			return;
		}
		std::ostream& out = response.getBufferedOutput(true);
		if (relative == "/header") {
			bool added = response.addHeader("X-Echo", param(request, "value"), false);
			out << "added=" << added << "\n";
		} else if (relative == "/status") {
			response.setStatus(std::stoi(param(request, "code")), param(request, "text"));
			out << "status\n";
		} else if (relative == "/sleep") {
			std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(param(request, "ms"))));
			out << "slept\n";
		} else if (relative == "/retry") {
			// Each attempt is a line in the file "mark" names, for the test to see.
			if (std::string mark = param(request, "mark"); !mark.empty())
				std::ofstream(mark, std::ios::app) << "attempt " << request.getAttempt() << "\n";
			// With attempts=3, attempts 1 and 2 ask for another try and write nothing; the third
			// writes its number.
			if (request.getAttempt() < std::stoi(param(request, "attempts")))
				response.retryAfter(std::stoi(param(request, "ms")));
			else
				out << "attempt=" << request.getAttempt() << "\n";
		} else if (relative == "/together") {
			out << (gathering_.meet(unsigned(std::stoul(param(request, "n")))) ? "together" : "alone") << "\n";
		} else if (relative == "/timer") {
			showTimer(context, out);
		} else {
			showRequest(request, out);
		}
	}

	void doPost(Context&, const Request& request, Response& response) override
	{
		std::string relative;
		request.getRelativePath(&relative);
		std::ostream& out = response.getBufferedOutput(true);
		if (relative == "/ignore") {
			out << "ignored\n";
			return;
		}
		std::string body;
		// For the body abcdef, limit=4 gives read=abcd and whole=0, while limit=6 gives all of it
		// and whole=1.
		bool whole = request.readPostData(body, unsigned(std::stoul(param(request, "limit"))));
		out << "read=" << body << "\nwhole=" << whole << "\n";
	}

private:
	static void showRequest(const Request& request, std::ostream& out)
	{
		// The presets stay where a getter finds nothing, so the answer tells a missing value from
		// an empty one.
		std::string relative = "none", cookie = "none", host = "none";
		request.getRelativePath(&relative);
		request.getHeader("Cookie", &cookie);
		request.getDstHost(host);
		out << "method=" << request.getMethod() << "\npath=" << request.getPath() << "\nrelative=" << relative
			<< "\nquery=" << request.getQuery() << "\ncookie=" << cookie << "\nremote=" << request.getRemoteAddr().str()
			<< "\nhost=" << host << "\n";
	}

	static void showTimer(Context&, std::ostream& out)
	{
		// Left behind when the timer never fires: it may still come.
		auto* probe = new TimerProbe;
		zt::message reply = zt::threadExchangeMessage(zt::getLooper(), webWatcherMessage(armTimer, probe, 1), true,
			6000);
		std::unique_lock<std::mutex> lock(probe->mutex);
		bool done = probe->fired.wait_for(lock, std::chrono::seconds(10), [&] { return probe->timerDone; });
		out << "reply-error=" << reply.get<uint32_t>(0xff0008) << "\nwatcher-on-looper=" << probe->watcherOnLooper
			<< "\ntimer-fired=" << done << "\ntimer-on-looper=" << probe->timerOnLooper
			<< "\nrequest-on-looper=" << onHostLooperThread() << "\n";
		// The lock must go before the probe does: the mutex lies inside the probe, and the lock's
		// destructor would otherwise unlock freed memory.
		lock.unlock();
		if (done)
			delete probe;
	}

	Gathering gathering_;
};

}  // namespace

// C linkage keeps the name unmangled, so it can be looked up in the loaded plug-in. The caller
// gets the only pointer to the new servlet.
extern "C" Servlet* createServlet() { return new ProbeServlet; }
