// The probe agent's contract on the bus: its bus number, commands, request
// and reply keys, and the limits it keeps. The agent serves it; the server
// and managed routers send these numbers: never change one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace probeagent {

constexpr uint32_t SERVICE_PROBE_AGENT = 104;  // the agent's bus number

// --- commands (SYS_COMMAND) ---
constexpr uint32_t AGENT_CMD_TCP = 1;       // TCP send-and-expect probe
constexpr uint32_t AGENT_CMD_UDP = 2;       // UDP send-and-expect probe
constexpr uint32_t AGENT_CMD_NETBIOS = 3;   // NETBIOS node-status query to port 137
constexpr uint32_t AGENT_CMD_UDP_SEND = 4;  // one datagram, answered only when it fails

// Permission bits a sender needs for each of the commands above.
constexpr uint32_t AGENT_COMMAND_POLICY = 0x600;

// --- request keys ---
constexpr uint32_t AGENT_TIMEOUT = 1;        // u32 ms, default kDefaultTimeoutMs
constexpr uint32_t AGENT_ADDRESS = 3;        // be32 target IPv4 address
constexpr uint32_t AGENT_PORT = 4;           // u32 target port
constexpr uint32_t AGENT_CONNECT_ONLY = 5;   // bool: TCP, the first stage completes on connection
constexpr uint32_t AGENT_RECEIVE_FIRST = 6;  // bool: TCP, do not send AGENT_SEND1
constexpr uint32_t AGENT_SEND1 = 7;          // string sent at the start
constexpr uint32_t AGENT_EXPECT1 = 8;        // string: pattern 1 (empty: no waiting)
constexpr uint32_t AGENT_SEND2 = 9;          // string sent after pattern 1 matched
constexpr uint32_t AGENT_EXPECT2 = 10;
constexpr uint32_t AGENT_SEND3 = 11;  // string sent after pattern 2 matched
constexpr uint32_t AGENT_EXPECT3 = 12;
constexpr uint32_t AGENT_PAYLOAD = 15;  // string: datagram payload

// --- reply keys ---
constexpr uint32_t AGENT_ELAPSED = 2;      // u32 ms from the request's arrival to its reply
constexpr uint32_t AGENT_RECEIVED = 13;    // bool: the TCP connection was established
constexpr uint32_t AGENT_GROUP_NAME = 14;  // string: first NETBIOS group name
// The first unique NETBIOS name travels in zt::OBJ_NAME (0xfe0010).

constexpr uint32_t kDefaultTimeoutMs = 10000;
// Longer time-outs are cut to this: a probe holds a socket and memory while
// it waits, and the server never waits a minute for one.
constexpr uint32_t kMaxTimeoutMs = 60000;
// The most a request may ask to send in one text (AGENT_SEND1 to 3) or
// datagram (AGENT_PAYLOAD), as for what a stage may receive.
constexpr size_t kMaxSendBytes = 64 * 1024;

}  // namespace probeagent
