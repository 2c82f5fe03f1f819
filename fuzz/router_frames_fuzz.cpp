// Frames from a managed router: a byte stream cut into frames as the
// connection service reads it, each message to the server's reply inbox
// taken by the server's side of a management link: the request channel, the
// link's listener, the relay of forwarded answers and a mirror with a
// subscriber (id translation, notifications).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/schema/config_types.h"
#include "platform/courier/clock.h"
#include "platform/courier/frame.h"
#include "platform/courier/looper.h"
#include "platform/talmord/link_messages.h"
#include "server/link/device_links.h"
#include "server/link/tal_handlers.h"

namespace {

class QuietLooper : public zt::Looper {
public:
	void send(const zt::message&) override {}
};

// The server's bus under the link: what the server sends goes nowhere.
class SinkConnection : public MsgConnection {
public:
	std::string logPrefix() const override { return "Sink: "; }
	void send(zt::message msg) override { last = std::move(msg); }
	zt::message last;
};

struct Server {
	Server()
	{
		zt::setRunner(&looper);
		looper.addHandler(79, &objects);
		device.id = 1;
		device.name = "r1";
		device.talmor = true;
		device.agentID = 0;
		device.addresses = {0x0200007f};
		links.update(device, true);
		answer(uint32_t(5));  // the connection opens as 5
		answer({});           // the login
		zt::message subscribe;
		subscribe.insert_vector(zt::SYS_TO, std::vector<uint32_t>{60, 1});
		subscribe.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{0x10001});
		subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
		objects.handle(subscribe);
	}

	void answer(std::optional<uint32_t> id)
	{
		zt::message reply;
		reply.insert(zt::SYS_IS_REPLY, true);
		reply.insert(zt::SYS_REQID, connection->last.get<uint32_t>(zt::SYS_REQID));
		reply.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{2});
		reply.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
		std::vector<uint32_t> to = connection->last.get<std::vector<uint32_t>>(zt::SYS_SOURCE);
		reply.insert_vector(zt::SYS_TO, to);
		if (id)
			reply.insert(zt::OBJ_ID, *id);
		connection->deliver(reply);
	}

	zt::ManualClock clock;
	QuietLooper looper;
	Device device;
	ServerConfiguration config;
	ref<SinkConnection> connection = new SinkConnection;
	ref<RequestChannel> channel = new RequestChannel(connection);
	DeviceLinks links{DeviceLinks::Server{
		.findDevice = [this](uint32_t id) -> Device* { return id == 1 ? &device : nullptr; },
		.configuration = [this]() -> const ServerConfiguration* { return &config; },
		.channel = [this]() -> RequestChannel* { return channel.get(); },
		.changed = [](Device&) {},
		.random = [] { return 7u; },
		.version = "0.12.0",
	}};
	TalHandlers objects{TalHandlers::Kind::Objects, [this] { return &links; }};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Server* server = new Server;
	zt::FrameReader reader(1 << 20);
	reader.append(reinterpret_cast<const char*>(data), size);
	std::string payload;
	while (reader.next(payload) == zt::FrameReader::Status::Frame) {
		zt::message msg;
		if (msg.parse(payload) != zt::ParseError::None)
			break;
		// As the server's bus delivers what reaches its reply inbox.
		std::vector<uint32_t> to = msg.get<std::vector<uint32_t>>(zt::SYS_TO);
		if (to.size() < 2 || to[0] != 103 || to[1] != 7)
			continue;
		to.erase(to.begin(), to.begin() + 2);
		msg = talmord::withoutStamps(std::move(msg));
		msg.insert_vector(zt::SYS_TO, std::move(to));
		msg.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{2, 5});
		msg.insert(zt::SYS_PERMISSIONS, zt::PERM_ALL);
		server->connection->deliver(msg);
	}
	server->looper.step(false);
	return 0;
}
