#include "bench/rsyslog_reference.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <regex.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/process_usage.h"
#include "bench/udp_collector.h"

namespace {

// Debian's rsyslog package puts the daemon here; sbin is not on every user's PATH.
constexpr const char* kRsyslogd = "/usr/sbin/rsyslogd";
// rsyslogd reads its configuration and opens its socket in well under a second.
constexpr auto kStartLimit = std::chrono::seconds(10);
// A marker that a full socket may have dropped is sent again after this
// long; one that went through twice costs rsyslogd no more than a message.
constexpr auto kMarkerAgain = std::chrono::milliseconds(500);

sockaddr_in loopback(uint16_t port)
{
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	address.sin_port = htons(port);
	return address;
}

// A string in rsyslog's configuration language: backslash and quote escaped.
std::string quoted(const std::string& text)
{
	std::string out = "\"";
	for (char c : text) {
		if (c == '\\' || c == '"')
			out += '\\';
		out += c;
	}
	return out + "\"";
}

size_t fileSize(const std::string& path)
{
	struct stat st {};
	return ::stat(path.c_str(), &st) == 0 ? size_t(st.st_size) : 0;
}

std::string fileText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

}  // namespace

RsyslogReference::~RsyslogReference()
{
	if (sender_ >= 0)
		::close(sender_);
	if (pid_ > 0) {
		::kill(pid_, SIGTERM);
		::waitpid(pid_, nullptr, 0);
	}
	if (!dir_.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(dir_, ignored);
	}
	sweeper_.standDown();
}

bool RsyslogReference::fail(const std::string& why)
{
	error_ = why;
	return false;
}

bool RsyslogReference::writeConfig(const std::vector<std::string>& patterns) const
{
	std::ofstream conf(dir_ + "/rsyslog.conf");
	conf << "global(workDirectory=" << quoted(dir_) << " maxMessageSize=\"8k\")\n"
		 << "module(load=\"imudp\")\n"
		 << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << port_ << "\")\n"
		 << "template(name=\"tick\" type=\"string\" string=\".\")\n";
	for (const std::string& pattern : patterns)
		conf << ":rawmsg, ereregex, " << quoted(pattern) << " action(type=\"omfile\" file=" << quoted(dir_ + "/matched")
			 << " template=\"tick\")\n";
	conf << "action(type=\"omfile\" file=" << quoted(dir_ + "/handled") << " template=\"tick\")\n";
	return bool(conf.flush());
}

bool RsyslogReference::start(const std::vector<std::string>& patterns, const std::string& firstMatch)
{
	if (::access(kRsyslogd, X_OK) != 0)
		return fail(std::string(kRsyslogd) + " is not installed (scripts/setup.sh installs Debian's rsyslog)");
	// rsyslogd compiles a filter's regex only when a message first meets it,
	// and one that does not compile matches nothing without a word: the same
	// C library checks them first.
	for (const std::string& pattern : patterns) {
		regex_t compiled;
		if (::regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0)
			return fail("not a POSIX extended regex: " + pattern);
		::regfree(&compiled);
	}
	char dir[] = "/tmp/wardex-syslog-bench-rsyslog.XXXXXX";
	if (!::mkdtemp(dir))
		return fail("cannot make a directory for rsyslogd");
	dir_ = dir;
	sweeper_.start(dir_);
	port_ = bench::freeLoopbackUdpPort();
	if (port_ == 0 || !writeConfig(patterns))
		return fail("cannot write rsyslogd's configuration in " + dir_);

	sender_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	marker_ = "<13>wardex-syslog-bench: " + firstMatch;
	std::string conf = dir_ + "/rsyslog.conf", pidFile = dir_ + "/rsyslogd.pid", log = dir_ + "/rsyslogd.log";
	pid_ = bench::forkChild();
	if (pid_ < 0)
		return fail("cannot fork for rsyslogd");
	if (pid_ == 0) {
		int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out >= 0) {
			::dup2(out, 1);
			::dup2(out, 2);
		}
		::execl(kRsyslogd, kRsyslogd, "-n", "-f", conf.c_str(), "-i", pidFile.c_str(), nullptr);
		_exit(127);
	}
	return waitReady();
}

bool RsyslogReference::waitReady()
{
	auto until = std::chrono::steady_clock::now() + kStartLimit;
	std::string log;
	bool ready = false;
	// rsyslogd goes on without what it could not set up (a rule, its
	// listener) and only says so on its standard error, which a sound start
	// leaves empty.
	while (!ready && log.empty() && std::chrono::steady_clock::now() < until) {
		sendMarker();
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
			pid_ = -1;
			break;
		}
		log = fileText(dir_ + "/rsyslogd.log");
		ready = fileSize(dir_ + "/handled") > 0 && matched() > 0;
	}
	log = fileText(dir_ + "/rsyslogd.log");
	if (ready && log.empty())
		return true;
	std::string why = pid_ < 0 ? "rsyslogd exited" : !log.empty() ? "rsyslogd complained" : "rsyslogd did not answer";
	return fail(why + (log.empty() ? std::string() : ": " + log.substr(0, log.find('\n'))));
}

void RsyslogReference::sendMarker()
{
	sockaddr_in to = loopback(port_);
	::sendto(sender_, marker_.data(), marker_.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

size_t RsyslogReference::matched() const { return fileSize(dir_ + "/matched"); }

size_t RsyslogReference::handled() const
{
	size_t all = fileSize(dir_ + "/handled"), markers = matched();
	return all > markers ? all - markers : 0;
}

bool RsyslogReference::caughtUp()
{
	auto now = std::chrono::steady_clock::now();
	if (!markerOut_) {
		matchedBeforeMarker_ = matched();
		markerOut_ = true;
	} else if (matched() > matchedBeforeMarker_) {
		markerOut_ = false;
		return true;
	} else if (now - markerSentAt_ < kMarkerAgain) {
		return false;
	}
	sendMarker();
	markerSentAt_ = now;
	return false;
}

double RsyslogReference::cpuSeconds() const { return bench::threadsCpuSeconds(pid_); }
