// Managed routers for the link tests: devices in a map, the server's bus
// under their links played by the test (a FakeConnection), and the links.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/schema/config_types.h"
#include "server/link/device_links.h"
#include "tests/server/link/fake_connection.h"

namespace wardex::test {

struct LinkedRouters {
	// The router's answer to a message sent through a management connection:
	// it comes back through the connection service to the sender path it carried.
	void routerAnswers(const zt::message& request, zt::message fields)
	{
		zt::message reply = FakeConnection::answer(request, std::move(fields));
		reply.insert_vector(zt::SYS_TO, request.get<std::vector<uint32_t>>(zt::SYS_SOURCE));
		connection->deliver(reply);
	}

	std::map<uint32_t, Device> devices;
	ServerConfiguration config;
	std::vector<uint32_t> changes;  // devices reported changed, in order
	uint32_t randomValue = 255;
	ref<FakeConnection> connection = new FakeConnection;
	ref<RequestChannel> server = new RequestChannel(connection);
	DeviceLinks links{DeviceLinks::Server{
		.findDevice = [this](uint32_t id) -> Device* {
			auto it = devices.find(id);
			return it == devices.end() ? nullptr : &it->second;
		},
		.configuration = [this]() -> const ServerConfiguration* { return &config; },
		.channel = [this]() -> RequestChannel* { return server.get(); },
		.changed = [this](Device& d) { changes.push_back(d.id); },
		.random = [this] { return randomValue; },
		.version = "0.12.0",
	}};
};

}  // namespace wardex::test
