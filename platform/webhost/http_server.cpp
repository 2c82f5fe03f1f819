#include "platform/webhost/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/courier/lstream.h"
#include "platform/kitbag/address.h"
#include "platform/webhost/body_budget.h"
#include "platform/webhost/connection_table.h"
#include "platform/webhost/head_gate.h"
#include "platform/webhost/own_status_line.h"
#include "platform/webhost/peer_address.h"
#include "platform/webhost/request_framing.h"
#include "platform/webhost/request_target.h"
#include "platform/webhost/servlet_call.h"

namespace {

// Headers the server writes itself from the reply it sends.
bool hostOwnedHeader(const std::string& name)
{
	return strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Transfer-Encoding") == 0;
}

// Descriptors kept free of connections: the listening socket, plug-ins'
// files, the bus, logs.
constexpr rlim_t kOtherFiles = 64;
// Connections the server may hold beyond the table's total: those the
// table has shut down but the server has not closed yet.
constexpr unsigned kClosingSlack = 64;

const char* const kBodiesFullText = "Service Unavailable: too many request bodies are held";

IPAddr6 peerAddress(MHD_Connection* connection)
{
	const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
	return info ? addressOf(info->client_addr) : IPAddr6();
}

// The most connections the process's open-file limit leaves room for,
// raising its soft limit as far as needed and allowed.
size_t connectionsTheFilesAllow(size_t wanted)
{
	rlimit files{};
	if (getrlimit(RLIMIT_NOFILE, &files) != 0)
		return wanted;
	const rlim_t needed = rlim_t(wanted) + kClosingSlack + kOtherFiles;
	if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
		rlimit raised = files;
		raised.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
		if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
			files = raised;
	}
	if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= needed)
		return wanted;
	const rlim_t reserved = kClosingSlack + kOtherFiles;
	return files.rlim_cur > reserved + 1 ? size_t(files.rlim_cur - reserved) : 1;
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value)
{
	// Names and values came through the server's own request parsing.
	static_cast<Request*>(cls)->addHeader(key, value ? value : "", false);
	return MHD_YES;
}

MHD_Result listField(void* cls, MHD_ValueKind, const char* key, const char* value)
{
	static_cast<HeaderFields*>(cls)->emplace_back(key ? key : "", value ? value : "");
	return MHD_YES;
}

// Why the request is refused before its body is read; nullopt when it is not.
std::optional<FramingFault> headFaultOf(MHD_Connection* connection, const char* version, size_t maxBody)
{
	HeaderFields fields;
	MHD_get_connection_values(connection, MHD_HEADER_KIND, listField, &fields);
	if (auto fault = framingFault(version ? version : "", fields))
		return fault;
	return unwantedBodyFault(fields, maxBody);
}

// A bound, listening, non-blocking socket on address, its port in *port;
// -1 with errno set when there is none.
int listenOn(const sockaddr* address, socklen_t length, uint16_t* port)
{
	int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return -1;
	// A restarted host takes its port back while the last one's closed
	// connections still linger.
	int on = 1;
	::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
	sockaddr_storage bound{};
	socklen_t boundLength = sizeof bound;
	if (::bind(fd, address, length) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
		::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
		int why = errno;
		::close(fd);
		errno = why;
		return -1;
	}
	*port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&bound)->sin_port
											 : reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
	return fd;
}

}  // namespace

// One request from its first line to the reply.
struct Exchange {
	std::string rawTarget;
	bool started = false;
	bool handedOver = false;  // the worker pool has (or had) it
	std::string body;
	bool bodyCut = false;  // the body was longer than the host keeps
	// The room body takes, charged to the client address in the host's
	// account of bodies until the exchange ends (the request holds the body
	// meanwhile); a body that found no room is read and dropped, and its
	// request answered 503.
	size_t charged = 0;
	bool noRoom = false;
	std::string address;
	Request request;
	Response response;
};

struct HttpServer::Impl {
	std::vector<MountedServlet> servlets;
	std::vector<Mount> mounts;  // servlets' mounts, in the same order
	Context& context;
	HttpOptions options;
	MHD_Daemon* daemon = nullptr;
	std::unique_ptr<WorkerPool> pool;
	std::unique_ptr<ConnectionTable> table;  // made by start, as the open-file limit allows
	std::unique_ptr<HeadGate> gate;          // takes the connections first
	std::mutex handedMutex;
	// Connections the gate has given the library, by socket, until the
	// library reports them started.
	std::unordered_map<int, ConnectionTable::Entry*> handed;
	BoundReport queueFull;
	BodyBudget bodies;
	BoundReport bodiesFull;

	Impl(std::vector<MountedServlet> s, Context& c, const HttpOptions& o)
		: servlets(std::move(s)), context(c), options(o), bodies({o.bodyBudget, o.clientBodyBudget})
	{
		for (const auto& servlet : servlets)
			mounts.push_back(servlet.mount);
	}

	static ConnectionTable::Entry* entryOf(MHD_Connection* connection)
	{
		const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
		return info ? static_cast<ConnectionTable::Entry*>(info->socket_context) : nullptr;
	}

	// A connection whose first head the gate let through; it was admitted
	// and entered in the table there.
	void handOver(int fd, const sockaddr* address, socklen_t length, ConnectionTable::Entry* entry)
	{
		{
			std::lock_guard<std::mutex> lock(handedMutex);
			// One the library dropped without a word had this socket
			// number before: the table forgets it now.
			auto [at, added] = handed.emplace(fd, entry);
			if (!added) {
				table->closed(at->second);
				at->second = entry;
			}
		}
		if (MHD_add_connection(daemon, fd, address, length) == MHD_YES)
			return;
		// The library closed the socket without starting the connection.
		std::lock_guard<std::mutex> lock(handedMutex);
		if (handed.erase(fd))
			table->closed(entry);
	}

	ConnectionTable::Entry* takeHanded(int fd)
	{
		std::lock_guard<std::mutex> lock(handedMutex);
		auto found = handed.find(fd);
		if (found == handed.end())
			return nullptr;
		ConnectionTable::Entry* entry = found->second;
		handed.erase(found);
		return entry;
	}

	static void connectionChanged(void* cls, MHD_Connection* connection, void** socketContext,
		MHD_ConnectionNotificationCode code)
	{
		auto* self = static_cast<Impl*>(cls);
		if (code == MHD_CONNECTION_NOTIFY_STARTED) {
			const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
			if (info)
				*socketContext = self->takeHanded(info->connect_fd);
		} else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
			self->table->closed(static_cast<ConnectionTable::Entry*>(*socketContext));
			*socketContext = nullptr;
		}
	}

	static void* startExchange(void*, const char* uri, MHD_Connection*)
	{
		auto* exchange = new Exchange;
		exchange->rawTarget = uri ? uri : "";
		return exchange;
	}

	static void endExchange(void* cls, MHD_Connection* connection, void** state, MHD_RequestTerminationCode)
	{
		auto* self = static_cast<Impl*>(cls);
		self->table->replySent(entryOf(connection));
		auto* exchange = static_cast<Exchange*>(*state);
		std::string address = exchange ? std::move(exchange->address) : std::string();
		size_t charged = exchange ? exchange->charged : 0;
		delete exchange;
		*state = nullptr;
		// Given back once the body's memory is.
		self->bodies.giveBack(address, charged);
	}

	static MHD_Result access(void* cls, MHD_Connection* connection, const char*, const char* method,
		const char* version, const char* upload, size_t* uploadSize, void** state)
	{
		auto* self = static_cast<Impl*>(cls);
		auto* exchange = static_cast<Exchange*>(*state);
		if (!exchange)
			return MHD_NO;
		if (!exchange->started) {
			exchange->started = true;
			exchange->request.setMethod(method ? method : "");
			if (auto fault = headFaultOf(connection, version, self->options.maxBody)) {
				// The body, if any, is left unread: the connection cannot
				// be trusted to find the next request. Answered now, the
				// reply also takes the place of a "100 Continue".
				exchange->response.keepAlive = 0;
				return self->refuse(connection, *exchange, fault->status, refusalText(*fault));
			}
			return MHD_YES;
		}
		if (*uploadSize > 0) {
			size_t room = self->options.maxBody - std::min(self->options.maxBody, exchange->body.size());
			size_t kept = std::min(room, *uploadSize);
			// What passes the limit, or finds no room in the account, is
			// read and dropped, so the connection stays usable for the next
			// request.
			if (!exchange->noRoom && self->roomForBody(connection, *exchange, kept))
				exchange->body.append(upload, kept);
			exchange->bodyCut |= *uploadSize > room;
			*uploadSize = 0;
			return MHD_YES;
		}
		if (!exchange->handedOver)
			return self->handOver(connection, *exchange);
		return self->reply(connection, *exchange);
	}

	MHD_Result refuse(MHD_Connection* connection, Exchange& exchange, int status, const std::string& text)
	{
		exchange.response.sendError(status, text);
		return reply(connection, exchange);
	}

	// Makes room in body for bytes more, charged to its address first; false
	// (what it held given back and let go) when the account has none.
	bool roomForBody(MHD_Connection* connection, Exchange& exchange, size_t bytes)
	{
		size_t needed = exchange.body.size() + bytes;
		if (needed <= exchange.body.capacity())
			return true;
		// Doubling as a string would, but never past the most a body keeps.
		size_t grown = std::max(needed, std::min(2 * exchange.body.capacity(), options.maxBody));
		if (exchange.address.empty())
			exchange.address = peerAddress(connection).str(true);
		if (bodies.take(exchange.address, grown - exchange.charged)) {
			exchange.charged = grown;
			// Reserved on an empty string, the room is exactly what was charged.
			std::string larger;
			larger.reserve(grown);
			larger.append(exchange.body);
			exchange.body.swap(larger);
			return true;
		}
		bodiesFull.hit("request bodies hold " + std::to_string(bodies.held()) + " bytes (at most " +
			std::to_string(options.bodyBudget) + " in all, " + std::to_string(options.clientBodyBudget) +
			" for one address): a body from " + exchange.address + " is dropped and answered 503");
		exchange.body = std::string();
		bodies.giveBack(exchange.address, exchange.charged);
		exchange.charged = 0;
		exchange.noRoom = true;
		return false;
	}

	MHD_Result handOver(MHD_Connection* connection, Exchange& exchange)
	{
		if (exchange.noRoom)
			return refuse(connection, exchange, 503, kBodiesFullText);
		if (exchange.bodyCut)
			return refuse(connection, exchange, 413, "Request body too large");
		std::string why;
		auto target = parseRequestTarget(exchange.rawTarget, &why);
		if (!target)
			return refuse(connection, exchange, 400, "Bad request: " + why);
		auto match = findMount(mounts, target->path);
		if (!match)
			return reply(connection, exchange);  // nothing written: 404
		Request& request = exchange.request;
		request.setTarget(target->path, target->query);
		request.setRelativePath(match->relative);
		request.setRemoteAddr(peerAddress(connection));
		request.setBody(std::move(exchange.body));
		MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &request);
		Servlet& servlet = *servlets[match->index].servlet;
		if (!match->relative.empty() && !servlet.isDirectory())
			return reply(connection, exchange);
		exchange.handedOver = true;
		table->requestArrived(entryOf(connection));
		MHD_suspend_connection(connection);
		if (!pool->submit([this, connection, &exchange, &servlet] { serve(connection, exchange, servlet); },
				request.getRemoteAddr().str(true))) {
			MHD_resume_connection(connection);
			exchange.response.sendError(503, "Service Unavailable");
			queueFull.hit("request queue full (" + std::to_string(options.maxQueued) +
				" waiting for a worker): answered 503 to " + request.getRemoteAddr().str(true));
		}
		return MHD_YES;
	}

	// One call of the servlet on a worker. A servlet that asks to be called
	// again later gets a fresh response then; no worker waits meanwhile.
	void serve(MHD_Connection* connection, Exchange& exchange, Servlet& servlet)
	{
		callServlet(servlet, context, exchange.request, exchange.response);
		int delayMs = exchange.response.retryDelayMs();
		if (delayMs >= 0) {
			exchange.response = Response();
			exchange.request.setAttempt(exchange.request.getAttempt() + 1);
			if (pool->submitAfter(
					std::chrono::milliseconds(delayMs),
					[this, connection, &exchange, &servlet] { serve(connection, exchange, servlet); },
					exchange.request.getRemoteAddr().str(true)))
				return;
			exchange.response.sendError(503, "Service Unavailable");
		}
		MHD_resume_connection(connection);
	}

	MHD_Result reply(MHD_Connection* connection, Exchange& exchange)
	{
		const Response& response = exchange.response;
		int status = replyStatus(response);
		std::vector<std::pair<std::string, std::string>> headers;
		for (const auto& [name, value] : response.headerFields()) {
			if (!hostOwnedHeader(name))
				headers.emplace_back(name, value);
		}
		if (response.expires)
			headers.emplace_back("Expires", httpDate(response.expires));
		if (!response.cacheable)
			headers.emplace_back("Cache-Control", "no-store");
		zt::logDebug({}, exchange.request.getMethodName() + " " + exchange.rawTarget + " -> " + std::to_string(status));
		// The host's own refusals keep the standard phrase and the connection.
		if (exchange.handedOver && wantsOwnStatusLine(response, status)) {
			std::string bytes = ownStatusLineReply(status, response.statusText(), headers, response.body(),
				exchange.request.getMethod() != Request::MethodHead);
			const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
			// A longer reply would have to wait for the socket: it goes out
			// with the standard phrase instead.
			if (info && bytes.size() <= kOwnStatusLineMaxReply) {
				writeNow(info->connect_fd, bytes);
				// The reply is out; the library closes the connection.
				return MHD_NO;
			}
		}
		MHD_Response* out = nullptr;
		if (!response.file().empty()) {
			out = fileResponse(response.file());
			if (!out)
				status = 404;
		}
		if (!out) {
			// A file that cannot be sent leaves a 404 without a body.
			std::string body = response.file().empty() ? response.body() : std::string();
			out = MHD_create_response_from_buffer(body.size(), body.data(), MHD_RESPMEM_MUST_COPY);
		}
		if (!out)
			return MHD_NO;
		for (const auto& [name, value] : headers)
			MHD_add_response_header(out, name.c_str(), value.c_str());
		if (!response.keepAlive)
			MHD_add_response_header(out, "Connection", "close");
		MHD_Result queued = MHD_queue_response(connection, unsigned(status), out);
		MHD_destroy_response(out);
		return queued;
	}

	// A reason phrase of the servlet's own that the library would not send.
	static bool wantsOwnStatusLine(const Response& response, int status)
	{
		const std::string& text = response.statusText();
		if (status < 100 || status > 999 || !response.file().empty() || !isSafeReasonPhrase(text))
			return false;
		const char* standard = MHD_get_reason_phrase_for(unsigned(status));
		return !standard || text != standard;
	}

	static MHD_Response* fileResponse(const std::string& path)
	{
		int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return nullptr;
		struct stat st;
		if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
			::close(fd);
			return nullptr;
		}
		MHD_Response* out = MHD_create_response_from_fd(uint64_t(st.st_size), fd);
		if (!out)
			::close(fd);
		return out;
	}
};

bool isLoopbackAddress(const std::string& address)
{
	if (auto v4 = zt::IPv4::parse(address))
		return (v4->host() >> 24) == 127;
	auto v6 = zt::IPv6::parse(address);
	return v6 && v6->toString() == "::1";
}

HttpServer::HttpServer(std::vector<MountedServlet> servlets, Context& context, const HttpOptions& options)
	: impl_(std::make_unique<Impl>(std::move(servlets), context, options))
{
}

HttpServer::~HttpServer()
{
	if (!impl_->daemon)
		return;
	// No new connections: the gate stops, closing those it still holds.
	impl_->gate->stop();
	// Requests in the pool end first: their connections are suspended, and
	// the server can stop only once it has them back. The pool itself lives
	// on until the server's thread has ended, since that thread may still
	// offer it a request (and be told no).
	impl_->pool->stop();
	MHD_stop_daemon(impl_->daemon);
	impl_->pool.reset();
}

bool HttpServer::start(std::string* error)
{
	const HttpOptions& o = impl_->options;
	if (!isLoopbackAddress(o.address)) {
		*error = o.address + " is not a loopback address";
		return false;
	}
	sockaddr_storage storage{};
	socklen_t length = sizeof(sockaddr_in);
	if (auto v4 = zt::IPv4::parse(o.address)) {
		auto* a = reinterpret_cast<sockaddr_in*>(&storage);
		a->sin_family = AF_INET;
		a->sin_port = htons(o.port);
		a->sin_addr.s_addr = htonl(v4->host());
	} else {
		auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
		a->sin6_family = AF_INET6;
		a->sin6_port = htons(o.port);
		a->sin6_addr = in6addr_loopback;
		length = sizeof(sockaddr_in6);
	}
	int listening = listenOn(reinterpret_cast<sockaddr*>(&storage), length, &port_);
	if (listening < 0) {
		*error = "cannot listen on " + o.address + " port " + std::to_string(o.port) + ": " + strerror(errno);
		return false;
	}
	size_t connections = connectionsTheFilesAllow(o.maxConnections);
	if (connections < o.maxConnections)
		zt::logWarning({}, "the open-file limit leaves room for " + std::to_string(connections) + " connections");
	impl_->table = std::make_unique<ConnectionTable>(
		ConnectionTable::Limits{std::chrono::seconds(o.requestSeconds), connections, o.clientConnections});
	// One client address runs on at most a share of the workers (half by
	// default), so that another's request always finds one.
	unsigned share = o.clientWorkers ? std::min(o.clientWorkers, o.workers) : std::max(1u, o.workers / 2);
	impl_->pool = std::make_unique<WorkerPool>(o.workers, o.maxQueued, share);
	// The library takes the connections the gate hands it, and none of its own.
	const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_ALLOW_SUSPEND_RESUME |
		MHD_USE_NO_LISTEN_SOCKET;
	impl_->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::access, impl_.get(),
		MHD_OPTION_URI_LOG_CALLBACK, &Impl::startExchange, nullptr, MHD_OPTION_NOTIFY_COMPLETED, &Impl::endExchange,
		impl_.get(), MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionChanged, impl_.get(), MHD_OPTION_CONNECTION_TIMEOUT,
		unsigned(kConnectionIdleTime.count()), MHD_OPTION_CONNECTION_LIMIT, unsigned(connections) + kClosingSlack,
		MHD_OPTION_CONNECTION_MEMORY_LIMIT, kRequestHeadLimit, MHD_OPTION_END);
	if (impl_->daemon) {
		Impl* impl = impl_.get();
		impl_->gate = std::make_unique<HeadGate>(listening, *impl_->table,
			[impl](int fd, const sockaddr* address, socklen_t size, ConnectionTable::Entry* entry) {
				impl->handOver(fd, address, size, entry);
			});
		listening = -1;  // the gate's now
		if (impl_->gate->start(error))
			return true;
		impl_->gate.reset();
		MHD_stop_daemon(impl_->daemon);
		impl_->daemon = nullptr;
	} else {
		*error = "cannot start the web server";
		::close(listening);
	}
	impl_->pool.reset();
	impl_->table.reset();
	return false;
}
