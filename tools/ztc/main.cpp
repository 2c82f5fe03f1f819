// ztc: the command-line client of the bus, for people and scripts. It sends one
// request and prints the reply, or subscribes and prints notifications, each
// message as one line of JSON in the bus's text form.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/courier/errors.h"
#include "platform/courier/flat_json.h"
#include "platform/courier/looper.h"
#include "platform/courier/lstream.h"
#include "platform/courier/message_json.h"

namespace {

constexpr int EXIT_ERROR_REPLY = 1;
constexpr int EXIT_USAGE = 2;  // also: no broker, no reply in time

const char* kUsage = "usage: ztc call PATH [--cmd CMD] [--all] [--bits N] [--timeout S] [MESSAGE]\n"
					 "       ztc listen PATH [--count N] [--bits N] [--timeout S]\n"
					 "       ztc --help | --version\n"
					 "\n"
					 "Talks to the bus through courierd (the socket $ZT_ROOT/run/courier.sock).\n"
					 "\n"
					 "call    sends one request to PATH and prints the whole reply, system fields\n"
					 "        included, as one JSON object on one line. Exit status: 0 for a reply\n"
					 "        without error, 1 for an error reply, 2 for a usage error, no broker,\n"
					 "        or no reply within the time-out. An error reply is also told on\n"
					 "        standard error with its code in hex and its name.\n"
					 "listen  subscribes to PATH and prints each notification as one JSON line;\n"
					 "        with --count it ends after N notifications (status 0), or at the\n"
					 "        time-out before that (status 2).\n"
					 "\n"
					 "PATH     destination path as comma-separated numbers, e.g. 103,15\n"
					 "--cmd    command number, decimal or 0x hex (default: the message's 0xff0007,\n"
					 "         else 0xfe000d, get values)\n"
					 "--count  listen: end after N notifications\n"
					 "--all    follow a get-all (the default command then) page by page to the\n"
					 "         end and print each object as one JSON line\n"
					 "--bits   act with at most these permission bits\n"
					 "--timeout seconds to wait (call: default 10)\n"
					 "MESSAGE  the request's other fields as JSON: keys are field ids (\"0xfe0010\"\n"
					 "         or decimal), values typed, e.g. {\"0xfe0001\": {\"u32\": 10000}}.\n"
					 "         Kinds: u32 u64 bool str strhex raw ip4 ip6 u32[] u64[] ip4[] str[] msg msg[]\n"
					 "--help   this text; --version: the version\n";

int usage(const std::string& problem)
{
	std::fprintf(stderr, "ztc: %s (ztc --help tells how to use it)\n", problem.c_str());
	return EXIT_USAGE;
}

// "0xfe0004 not found: text" on standard error, for people reading along.
void tellError(const zt::message& reply)
{
	uint32_t code = zt::getError(reply);
	char hexCode[16];
	std::snprintf(hexCode, sizeof hexCode, "0x%x", code);
	std::string line = std::string("ztc: error ") + hexCode;
	if (*zt::errorName(code))
		line += std::string(" ") + zt::errorName(code);
	std::string text = zt::getErrorText(reply);
	if (!text.empty())
		line += ": " + text;
	std::fprintf(stderr, "%s\n", line.c_str());
}

std::optional<uint32_t> parseNumber(const std::string& text)
{
	if (text.empty() || text[0] == '-' || text[0] == '+')
		return std::nullopt;
	errno = 0;
	char* end = nullptr;
	unsigned long long v = std::strtoull(text.c_str(), &end, 0);
	if (errno || *end || v > 0xffffffffull)
		return std::nullopt;
	return uint32_t(v);
}

std::optional<zt::Path> parsePath(const std::string& text)
{
	zt::Path path;
	size_t start = 0;
	for (;;) {
		size_t comma = text.find(',', start);
		auto n = parseNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
		if (!n)
			return std::nullopt;
		path.push_back(*n);
		if (comma == std::string::npos)
			return path;
		start = comma + 1;
	}
}

struct Options {
	std::string verb;
	zt::Path path;
	std::optional<uint32_t> command;
	std::optional<uint32_t> bits;
	std::optional<uint32_t> count;
	std::optional<double> timeoutSeconds;
	bool all = false;
	std::string messageText;
};

// Parses the command line; returns an error text, empty on success.
std::string parseOptions(int argc, char** argv, Options& o)
{
	if (argc < 2)
		return "missing command and path";
	o.verb = argv[1];
	if (o.verb.rfind("-", 0) == 0)
		return "unknown option " + o.verb;
	if (o.verb != "call" && o.verb != "listen")
		return "unknown command '" + o.verb + "'";
	if (argc < 3)
		return "missing path after " + o.verb;
	auto path = parsePath(argv[2]);
	if (!path)
		return std::string("bad path '") + argv[2] + "'";
	o.path = *path;
	for (int i = 3; i < argc; i++) {
		std::string a = argv[i];
		auto value = [&](std::optional<uint32_t>& into) -> std::string {
			if (i + 1 >= argc)
				return a + " needs a value";
			into = parseNumber(argv[++i]);
			return into ? "" : "bad value for " + a;
		};
		std::string problem;
		if (a == "--cmd")
			problem = value(o.command);
		else if (a == "--bits")
			problem = value(o.bits);
		else if (a == "--count" && o.verb == "listen")
			problem = value(o.count);
		else if (a == "--all" && o.verb == "call")
			o.all = true;
		else if (a == "--timeout") {
			if (i + 1 >= argc)
				return "--timeout needs a value";
			char* end = nullptr;
			double s = std::strtod(argv[++i], &end);
			if (*end || !(s > 0) || s > 86400 * 365)
				return "bad value for --timeout";
			o.timeoutSeconds = s;
		} else if (a.rfind("--", 0) == 0)
			return "unknown option " + a;
		else if (o.verb == "call" && o.messageText.empty())
			o.messageText = a;
		else
			return "unexpected argument '" + a + "'";
		if (!problem.empty())
			return problem;
	}
	return "";
}

// Writes text to standard output in one go (a pipe or file may take it in
// parts); nothing is left in a buffer.
void print(std::string_view text)
{
	for (size_t done = 0; done < text.size();) {
		ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		done += size_t(n);
	}
}

void printLine(std::string text)
{
	text += '\n';
	print(text);
}

// The objects of a get-all page, one line each, in one write, so that a
// script reading along gets each page as it arrives. They are written
// straight from the page's bytes as received: no object of the page is
// built. lines is the walk's one buffer: its room is kept from page to
// page, so that the pages after the first grow nothing.
void printItems(const zt::FlatView& page, zt::JsonLines& lines)
{
	const zt::FlatView::Field* items = page.find(zt::OBJ_ITEMS);
	if (!items || items->kind != zt::FieldKind::MessageArray)
		return;
	lines.clear();
	lines.append(*items);
	print(lines.text());
}

class Client : public zt::Looper {
public:
	std::optional<uint32_t> remaining;  // notifications still wanted
	void handleNotify(const zt::message& n) override
	{
		printLine(zt::toJson(n));
		if (remaining && --*remaining == 0)
			leave();
	}
};

bool connectClient(Client& client, const Options& o)
{
	client.onBrokerLost = [] {
		std::fprintf(stderr, "ztc: connection to courierd ended\n");
		std::exit(EXIT_USAGE);
	};
	std::string error;
	if (!client.connect({}, &error, o.bits)) {
		std::fprintf(stderr, "ztc: no broker: %s\n", error.c_str());
		return false;
	}
	return true;
}

uint32_t timeoutMs(const Options& o, double dflt)
{
	return uint32_t((o.timeoutSeconds ? *o.timeoutSeconds : dflt) * 1000);
}

// Our own time-out reply has no sender; a handler's time-out error has one.
bool isLocalTimeout(const zt::message& reply)
{
	return zt::getError(reply) == zt::ERR_TIMEOUT && !reply.has(zt::SYS_SOURCE);
}

// A whole reply: printed, an error also told; the exit status it gives.
int printReply(const zt::message& reply)
{
	if (isLocalTimeout(reply)) {
		std::fprintf(stderr, "ztc: no reply within the time-out\n");
		return EXIT_USAGE;
	}
	printLine(zt::toJson(reply));
	if (!zt::isError(reply))
		return 0;
	tellError(reply);
	return EXIT_ERROR_REPLY;
}

int call(const Options& o)
{
	zt::message request;
	std::string error;
	if (!o.messageText.empty() && !zt::fromJson(o.messageText, request, &error))
		return usage("bad message: " + error);
	Client client;
	if (!connectClient(client, o))
		return EXIT_USAGE;
	request.insert_vector(zt::SYS_TO, o.path);
	if (o.command)
		request.insert(zt::SYS_COMMAND, *o.command);
	else if (!request.has(zt::SYS_COMMAND))
		request.insert(zt::SYS_COMMAND, o.all ? zt::CMD_GETALL : zt::CMD_GET);
	// A walk's pages are read where they lie and printed from their bytes;
	// only a reply that is printed whole (an error, a plain call) is built.
	std::string replyFlat;
	zt::FlatView page;
	zt::JsonLines pageLines;
	for (;;) {
		client.exchangeFlat(request, timeoutMs(o, 10), replyFlat, page);
		if (!o.all || page.getU32(zt::SYS_ERROR) != 0) {
			zt::message reply;
			reply.parse(replyFlat);
			return printReply(reply);
		}
		printItems(page, pageLines);
		// A page that names where the next one starts; a server that named the
		// same start again would keep us here forever.
		if (!page.has(zt::OBJ_CONTINUE))
			return 0;
		uint32_t next = page.getU32(zt::OBJ_CONTINUE);
		if (request.has(zt::OBJ_CONTINUE) && request.get<uint32_t>(zt::OBJ_CONTINUE) == next) {
			std::fprintf(stderr, "ztc: the pages do not advance past %u\n", next);
			return EXIT_ERROR_REPLY;
		}
		request.insert(zt::OBJ_CONTINUE, next);
	}
}

int listen(const Options& o)
{
	Client client;
	if (!connectClient(client, o))
		return EXIT_USAGE;
	zt::message subscribe;
	subscribe.insert_vector(zt::SYS_TO, o.path);
	subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
	zt::message reply = client.exchange(subscribe, 10000);
	if (isLocalTimeout(reply)) {
		std::fprintf(stderr, "ztc: no reply to the subscription\n");
		return EXIT_USAGE;
	}
	if (zt::isError(reply)) {
		printLine(zt::toJson(reply));
		tellError(reply);
		return EXIT_ERROR_REPLY;
	}
	client.remaining = o.count;
	if (o.count && *o.count == 0)
		return 0;
	bool timedOut = false;
	zt::Timer deadline(
		[&] {
			timedOut = true;
			client.leave();
		},
		&client);
	if (o.timeoutSeconds)
		deadline.start(std::chrono::milliseconds(timeoutMs(o, 0)));
	while (client.step(true)) {
	}
	return (timedOut && o.count) ? EXIT_USAGE : 0;
}

}  // namespace

int main(int argc, char** argv)
{
	zt::setLogProgram("ztc");
	// Standard output carries the replies a script reads: the runtime's log
	// lines go to standard error, each still written whole.
	zt::setLogSink(zt::logSinkTo(stderr));
	if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
		std::fputs(kUsage, stdout);
		return 0;
	}
	if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
		std::printf("ztc %s\n", WARDEX_VERSION);
		return 0;
	}
	Options o;
	std::string problem = parseOptions(argc, argv, o);
	if (!problem.empty())
		return usage(problem);
	return o.verb == "call" ? call(o) : listen(o);
}
