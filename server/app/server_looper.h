// ServerLooper: the server process's looper. It ends the process on the
// shutdown command (and on SIGTERM or SIGINT) after leaving the marker file,
// and keeps a gate in front of every handler number the server object
// serves: while no server is started, requests to them are answered
// "wardex is disabled"; handlers registered by the process itself (the
// settings holder) stay reachable.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/courier/looper.h"

constexpr const char* kShutdownMarker = "/ram/wardex_is_shutting_down";
constexpr const char* kDisabledText = "wardex is disabled";

// Every looper number a server object registers: its maps (by type number)
// and its other handlers.
extern const std::vector<uint32_t> kServerHandlerNumbers;

class HandlerGate;

class ServerLooper : public zt::Looper {
public:
	ServerLooper();
	~ServerLooper() override;

	// Creates the marker, leaves the loop, answers empty.
	zt::message cmdShutdown(const zt::message& request) override;
	// What the shutdown command does, for the signal handlers.
	void shutdown();
	// SIGTERM and SIGINT call shutdown() through the loop.
	void catchStopSignals();

	// Puts a gate in front of each server handler now registered under one of
	// kServerHandlerNumbers (again after handlers were added); gates that
	// find no handler answer "wardex is disabled".
	void captureHandlers();
	// Whether gates pass requests on to their handlers (a started server).
	void setServing(bool serving) { serving_ = serving; }
	bool serving() const { return serving_; }
	// Gates forget their handlers (before the server object is destroyed).
	void releaseHandlers();
	// The handler behind number's gate, none when there is none.
	zt::Handler* gatedHandler(uint32_t number) const;

private:
	std::map<uint32_t, std::unique_ptr<HandlerGate>> gates_;
	bool serving_ = false;
};
