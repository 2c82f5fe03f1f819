// TalLink: the management link of one managed router. It opens a management
// connection (AgentConn), logs in with the device's user and password, keeps
// the connection alive, and retries after failures with randomised delays.
// Its status (connected or not, and a text for people) goes to its status
// listeners on every change; while connected they get the link's request
// channel, through which the rest of the server talks to the router.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/courier/message.h"
#include "platform/courier/runner.h"
#include "platform/wire/talmord_wire.h"
#include "server/link/agent_conn.h"
#include "server/link/link_environment.h"
#include "server/link/request_channel.h"

// The login service of a router, and its request.
constexpr uint32_t kLoginCommand = talmord::kCmdLogin;
constexpr uint32_t kLoginUser = talmord::kLoginUser;          // string
constexpr uint32_t kLoginPassword = talmord::kLoginPassword;  // string: a secret
constexpr uint32_t kLoginKind = talmord::kLoginKind;          // u32: 1
constexpr uint32_t kKeepAliveMs = 10000;

class TalLink : public RefObject {
public:
	// What the link connects with, copied from the device.
	struct Settings {
		uint32_t agentId = 0;  // 0xffffffff: the configuration's agent
		zt::Be32 address;      // the router's first address; 0 when it has none
		std::string user;
		std::string password;  // a secret: never logged
		bool secure = false;
		friend bool operator==(const Settings&, const Settings&) = default;
	};

	explicit TalLink(LinkEnvironment& environment);
	~TalLink() override;
	TalLink(const TalLink&) = delete;
	TalLink& operator=(const TalLink&) = delete;

	const Settings& settings() const { return settings_; }
	void setSettings(Settings settings) { settings_ = std::move(settings); }

	// A listener of every status change; dropping the record unregisters it.
	[[nodiscard]] ref<LinkStatusRecord> addStatusListener(LinkStatusRecord::Callback callback);

	// One connection attempt: a new management connection replaces the
	// current one (which closes itself).
	void connect();
	// Drops the connection; text and ", next attempt at <time>" become the
	// status, and an attempt follows after seconds.
	void retryLater(const std::string& text, uint32_t seconds);

	bool connected() const { return connected_; }
	const std::string& status() const { return status_; }
	// The channel of the current attempt, none between attempts.
	RequestChannel* channel() const { return channel_.get(); }

private:
	void setStatus(bool connected, const std::string& text);
	void onOpen(bool loggedIn);
	void onLoginReply(const zt::message& reply);
	void loggedIn();
	void sendKeepAlive();
	void arm(uint32_t ms, std::function<void()> then);

	LinkEnvironment& environment_;
	zt::Timer timer_;  // one slot: connect time-out, retry delay, keep-alive period or watchdog
	ref<StatusListenerRecord> connRegistration_;
	ref<RequestChannel> channel_;
	ref<PendingRequest> pending_;  // the login or keep-alive in flight
	bool connected_ = false;
	std::string status_;
	ref<LinkStatusListeners> listeners_;
	Settings settings_;
};

// "HH:MM:SS" of the local time seconds from now, with the date when that is
// not today ("Mon/DD HH:MM:SS", and the year when not this year).
std::string nextAttemptTime(uint32_t seconds);
