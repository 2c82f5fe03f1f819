// ServerLooper: the server process's looper. It ends the process on the
// shutdown command (and on SIGTERM or SIGINT) after leaving the marker file,
// and while no server is started (disabled, or still opening and loading)
// answers requests for any handler but the settings holder "wardex is
// disabled" (or why it stopped), so no client reaches a map that is not
// ready and no write is taken that could not be kept.
#pragma once

#include <cstdint>
#include <string>

#include "platform/courier/looper.h"

constexpr const char* kShutdownMarker = "/ram/wardex_is_shutting_down";
constexpr const char* kDisabledText = "wardex is disabled";

class ServerLooper : public zt::Looper {
public:
	ServerLooper();

	// Creates the marker, leaves the loop, answers empty.
	zt::message cmdShutdown(const zt::message& request) override;
	// What the shutdown command does, for the signal handlers.
	void shutdown();
	// SIGTERM and SIGINT call shutdown() through the loop.
	void catchStopSignals();

	// Whether requests reach the server's handlers (a started server).
	void setServing(bool serving) { serving_ = serving; }
	bool serving() const { return serving_; }
	// The answer while not serving; "" for kDisabledText.
	void setRefusal(std::string text) { refusal_ = std::move(text); }

protected:
	bool admitRequest(const zt::message& request, uint32_t number) override;

private:
	bool serving_ = false;
	std::string refusal_;
};
