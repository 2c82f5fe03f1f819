// webhost: stands in for the router's web server. It loads servlet plug-ins
// as its config file mounts them, serves them over HTTP/1.1 on loopback from
// a pool of worker threads, and runs one looper thread (the main one) for the
// bus, timers and the web watcher. SIGTERM or SIGINT ends it with status 0;
// SIGUSR1 switches the servlets' debug stream off and on.
// kUsage below lists every option.
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/courier/lstream.h"
#include "platform/courier/sysutil.h"
#include "platform/kitbag/plain_file.h"
#include "platform/webhost/host_looper.h"
#include "platform/webhost/http_server.h"
#include "platform/webhost/mount_table.h"
#include "platform/webhost/plugin.h"
#include "platform/webhost/tdout.h"

namespace {

const char* kUsage = "usage: webhost --config FILE [--listen ADDRESS] [--port N] [--port-file FILE] [--workers N]\n"
					 "               [--max-body BYTES] [--max-queue N] [--max-connections N]\n"
					 "               [--client-connections N] [--request-time SECONDS]\n"
					 "               [--body-budget BYTES] [--client-body-budget BYTES]\n"
					 "               [--client-workers N] [--debug]\n"
					 "       webhost --help\n"
					 "\n"
					 "Stands in for the router's web server: serves the servlet plug-ins FILE mounts\n"
					 "(one \"PREFIX PLUGIN.so\" a line) over HTTP/1.1 on loopback. Stops on SIGTERM or\n"
					 "SIGINT; SIGUSR1 switches the servlets' debug output off and on.\n"
					 "\n"
					 "--config FILE            the mount table (required; a plain file of at most 1 MiB)\n"
					 "--listen ADDRESS         the loopback address to listen on (default 127.0.0.1)\n"
					 "--port N                 the port (default 0: the system picks one, the log names it)\n"
					 "--port-file FILE         write the port listened on to FILE (a plain file, never a link)\n"
					 "--workers N              worker threads that run servlets (1 to 256, default 8)\n"
					 "--client-workers N       workers one client address may hold at once (default: half\n"
					 "                         of them); its other requests wait for its own to end\n"
					 "--max-body BYTES         larger request bodies are answered 413 (default 1 MiB)\n"
					 "--max-queue N            requests that may wait for a worker; more get 503 (default 256)\n"
					 "--max-connections N      open connections in all (default 1000); a newcomer that finds them\n"
					 "                         all open closes the oldest one still waiting for its request\n"
					 "--client-connections N   connections one client address may hold (default 32, 0: no limit)\n"
					 "--request-time SECONDS   time a request has to arrive whole (default 30)\n"
					 "--body-budget BYTES      room request bodies may take in all, from their first byte to\n"
					 "                         their reply (default 16 MiB); a body past it is read, dropped\n"
					 "                         and answered 503\n"
					 "--client-body-budget BYTES\n"
					 "                         the same for one client address (default 4 MiB)\n"
					 "--debug                  turn on the servlets' debug output\n"
					 "--help                   this text\n";

struct Options {
	std::string config;
	std::string portFile;
	HttpOptions http;
	bool debug = false;
	bool help = false;
};

// The mount table is a few lines; a file far larger is not one (/dev/zero
// would be read without end).
constexpr size_t kMaxConfigBytes = 1u << 20;

// The options that take a value.
const std::set<std::string> kValueOptions = {"--config", "--listen", "--port-file", "--port", "--workers", "--max-body",
	"--max-queue", "--max-connections", "--client-connections", "--request-time", "--body-budget",
	"--client-body-budget", "--client-workers"};

int usage(const std::string& why)
{
	std::fprintf(stderr, "webhost: %s\n%s", why.c_str(), kUsage);
	return 2;
}

bool readNumber(const std::string& text, unsigned long long max, unsigned long long* out)
{
	try {
		size_t used = 0;
		unsigned long long value = std::stoull(text, &used);
		if (used != text.size() || text.front() == '-' || value > max)
			return false;
		*out = value;
		return true;
	} catch (const std::exception&) {
		return false;
	}
}

// The options; nullopt with the reason in *why.
std::optional<Options> parseOptions(int argc, char** argv, std::string* why)
{
	Options o;
	for (int i = 1; i < argc; i++) {
		std::string arg = argv[i];
		if (arg == "--debug") {
			o.debug = true;
			continue;
		}
		if (arg == "--help" || arg == "-h") {
			o.help = true;
			return o;
		}
		if (!kValueOptions.count(arg)) {
			*why = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument " + arg;
			return std::nullopt;
		}
		if (i + 1 >= argc) {
			*why = "missing value after " + arg;
			return std::nullopt;
		}
		std::string value = argv[++i];
		unsigned long long n = 0;
		if (arg == "--config") {
			o.config = value;
		} else if (arg == "--listen") {
			o.http.address = value;
		} else if (arg == "--port-file") {
			o.portFile = value;
		} else if (arg == "--port" && readNumber(value, 65535, &n)) {
			o.http.port = uint16_t(n);
		} else if (arg == "--workers" && readNumber(value, 256, &n) && n > 0) {
			o.http.workers = unsigned(n);
		} else if (arg == "--client-workers" && readNumber(value, 256, &n) && n > 0) {
			o.http.clientWorkers = unsigned(n);
		} else if (arg == "--max-body" && readNumber(value, 1ull << 30, &n)) {
			o.http.maxBody = size_t(n);
		} else if (arg == "--max-queue" && readNumber(value, 65536, &n) && n > 0) {
			o.http.maxQueued = size_t(n);
		} else if (arg == "--max-connections" && readNumber(value, 65536, &n) && n > 0) {
			o.http.maxConnections = size_t(n);
		} else if (arg == "--client-connections" && readNumber(value, 65536, &n)) {
			o.http.clientConnections = unsigned(n);
		} else if (arg == "--request-time" && readNumber(value, 3600, &n)) {
			o.http.requestSeconds = unsigned(n);
		} else if (arg == "--body-budget" && readNumber(value, 1ull << 30, &n) && n > 0) {
			o.http.bodyBudget = size_t(n);
		} else if (arg == "--client-body-budget" && readNumber(value, 1ull << 30, &n) && n > 0) {
			o.http.clientBodyBudget = size_t(n);
		} else {
			*why = "bad option " + arg + " " + value;
			return std::nullopt;
		}
	}
	if (o.config.empty()) {
		*why = "--config is required";
		return std::nullopt;
	}
	return o;
}

std::optional<std::vector<Mount>> readMounts(const std::string& path, std::string* why)
{
	std::string text;
	if (!zt::readPlainFile(path, kMaxConfigBytes, text, why)) {
		*why = "cannot read " + path + ": " + *why;
		return std::nullopt;
	}
	size_t slash = path.rfind('/');
	std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
	std::string error;
	auto mounts = parseMountTable(text, dir, &error);
	if (!mounts)
		*why = path + ": " + error;
	return mounts;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("webhost");
	std::string why;
	auto options = parseOptions(argc, argv, &why);
	if (!options)
		return usage(why);
	if (options->help) {
		std::fputs(kUsage, stdout);
		return 0;
	}
	auto mounts = readMounts(options->config, &why);
	if (!mounts)
		return usage(why);
	tdoutEnabled = options->debug;
	if (options->debug)
		zt::setLogDebug(true);  // the servlets' debug lines go to the log

	zt::ignoreSigpipe();
	// Blocked before the server and worker threads start, so that only the
	// looper thread takes them.
	zt::ThinRunner::blockSignals({SIGTERM, SIGINT, SIGUSR1});
	// Declared before the looper so that they are closed after it: a servlet
	// leaves timers and posted work on the looper whose code is the
	// plug-in's, and destroying them once it is unmapped crashed the stop.
	std::vector<std::unique_ptr<Plugin>> plugins;
	HostLooper looper;
	looper.addSignal(SIGTERM, [&](int) { looper.leave(); });
	looper.addSignal(SIGINT, [&](int) { looper.leave(); });
	looper.addSignal(SIGUSR1, [](int) { tdoutSwitch = !tdoutSwitch; });
	if (!looper.connectBus(&why))
		zt::logWarning({}, "no bus yet (" + why + "); bus exchanges of servlets fail until courierd answers");

	std::vector<MountedServlet> servlets;
	for (Mount& mount : *mounts) {
		auto plugin = Plugin::load(mount.plugin, &why);
		if (!plugin) {
			zt::logError({}, "cannot load " + mount.plugin + ": " + why);
			return 1;
		}
		zt::logInfo({}, mount.prefix + " is served by " + mount.plugin);
		servlets.push_back({std::move(mount), &plugin->servlet()});
		plugins.push_back(std::move(plugin));
	}
	BusContext context(looper);
	auto server = std::make_unique<HttpServer>(std::move(servlets), context, options->http);
	if (!server->start(&why)) {
		zt::logError({}, why);
		return 1;
	}
	std::string host = options->http.address.find(':') == std::string::npos ? options->http.address
																			: "[" + options->http.address + "]";
	// Never through a link placed at the port file's name.
	if (!options->portFile.empty() &&
		!zt::writePlainFile(options->portFile, std::to_string(server->port()) + "\n", &why)) {
		zt::logError({}, "cannot write " + options->portFile + ": " + why);
		return 1;
	}
	zt::logInfo({}, "listening on http://" + host + ":" + std::to_string(server->port()) + "/");
	while (looper.step(true)) {
	}
	server.reset();
	// The servlets go while the looper they use is there; their objects stay
	// open until the looper is gone.
	for (auto& plugin : plugins)
		plugin->endServlet();
	zt::logInfo({}, "stopped");
	return 0;
}
