// Well-known field ids, commands and error codes of the bus. Peers outside
// this program rely on every number here: never change one.
#pragma once

#include <cstdint>

namespace zt {

// --- system fields, filled by senders and by the broker ---
constexpr uint32_t SYS_TO = 0xff0001;           // u32[]: destination path, consumed hop by hop
constexpr uint32_t SYS_SOURCE = 0xff0002;       // u32[]: sender path; a reply copies it into SYS_TO
constexpr uint32_t SYS_WANTS_REPLY = 0xff0003;  // bool: the sender awaits a reply
constexpr uint32_t SYS_IS_REPLY = 0xff0004;     // bool: this message answers a request
constexpr uint32_t SYS_TIMEOUT = 0xff0005;      // u32: how long the sender waits, ms
constexpr uint32_t SYS_REQID = 0xff0006;        // u32: request id, carried back by the reply
constexpr uint32_t SYS_COMMAND = 0xff0007;      // u32: command
constexpr uint32_t SYS_ERROR = 0xff0008;        // u32: error code of a reply; 0 or absent for success
constexpr uint32_t SYS_ERROR_TEXT = 0xff0009;   // string: text of an error reply
constexpr uint32_t SYS_USER = 0xff000a;         // string: sender's user name (broker-stamped)
constexpr uint32_t SYS_PERMISSIONS = 0xff000b;  // u32: sender's permission bits (broker-stamped)
constexpr uint32_t SYS_SENDER_ADDR = 0xff0013;  // addr6: sender's address (broker-stamped)
constexpr uint32_t SYS_ALSO_TO = 0xff0014;      // u32[]: further paths of the receiving process a notification is for,
												// each as its length and elements

// --- object fields ---
constexpr uint32_t OBJ_ID = 0xfe0001;
constexpr uint32_t OBJ_ITEMS = 0xfe0002;
constexpr uint32_t OBJ_CONTINUE = 0xfe0003;
constexpr uint32_t OBJ_LIMIT = 0xfe0004;
constexpr uint32_t OBJ_NEXT_ID = 0xfe0005;
constexpr uint32_t OBJ_DONE = 0xfe000b;
constexpr uint32_t OBJ_FIELD_MASK = 0xfe000c;
constexpr uint32_t OBJ_NAME = 0xfe0010;
constexpr uint32_t OBJ_REMOVED = 0xfe0013;
constexpr uint32_t OBJ_COUNT = 0xfe0014;

constexpr uint32_t BADID = 0xffffffff;     // no object: an id that is never handed out
constexpr uint32_t NO_COUNT = 0xffffffff;  // a list or handler that does not count its objects

// --- commands ---
constexpr uint32_t CMD_KEEPALIVE = 0xfe0000;
constexpr uint32_t CMD_GETOBJ = 0xfe0002;
constexpr uint32_t CMD_SETOBJ = 0xfe0003;
constexpr uint32_t CMD_GETALL = 0xfe0004;
constexpr uint32_t CMD_ADDOBJ = 0xfe0005;
constexpr uint32_t CMD_REMOVEOBJ = 0xfe0006;
constexpr uint32_t CMD_MOVEOBJ = 0xfe0007;
constexpr uint32_t CMD_NOTIFY = 0xfe000b;
constexpr uint32_t CMD_SHUTDOWN = 0xfe000c;
constexpr uint32_t CMD_GET = 0xfe000d;  // a handler's values
constexpr uint32_t CMD_SET = 0xfe000e;  // set a handler's values
constexpr uint32_t CMD_GET_POLICIES = 0xfe000f;
constexpr uint32_t CMD_RESET = 0xfe0010;
constexpr uint32_t CMD_SUBSCRIBE = 0xfe0012;
constexpr uint32_t CMD_UNSUBSCRIBE = 0xfe0013;
constexpr uint32_t CMD_COUNT = 0xfe0015;

// --- error codes (SYS_ERROR) ---
constexpr uint32_t ERR_FAILED = 0xfe0001;      // general failure (failedMsg)
constexpr uint32_t ERR_NO_HANDLER = 0xfe0002;  // nobody serves the path
constexpr uint32_t ERR_MISSING_ID = 0xfe0003;
constexpr uint32_t ERR_NOT_FOUND = 0xfe0004;
constexpr uint32_t ERR_BAD_ARGUMENT = 0xfe0006;
constexpr uint32_t ERR_NOT_PERMITTED = 0xfe0009;
constexpr uint32_t ERR_TIMEOUT = 0xfe000d;

// --- permission bits ---
constexpr uint32_t PERM_READ = 64;
constexpr uint32_t PERM_WRITE = 128;
constexpr uint32_t PERM_SHUTDOWN = 640;
constexpr uint32_t PERM_ALL = 0xffffffff;  // every bit: root, the broker's own user, or a message built in-process

// --- broker protocol (between a process and courierd) ---
constexpr uint32_t BUS_BROKER = 0;                         // path element addressing the broker itself
constexpr uint32_t BUS_CMD_HELLO = 0xff0101;               // first frame of a connection
constexpr uint32_t BUS_CMD_DISCONNECTED = 0xff0102;        // a peer went away
constexpr uint32_t BUS_CMD_NOTIFICATIONS_LOST = 0xff0103;  // the broker dropped notifications to this connection
constexpr uint32_t BUS_SERVES = 0xff0110;                  // u32[]: numbers the process serves (hello)
constexpr uint32_t BUS_WANT_BITS = 0xff0111;               // u32: at most these permission bits (hello)
constexpr uint32_t BUS_CONN_NUMBER = 0xff0112;             // u32: the connection's number (hello reply)
constexpr uint32_t BUS_DEPARTED = 0xff0113;                // u32[]: path of the departed peer (disconnect notice)
constexpr uint32_t BUS_VIA = 0xff0114;   // u32: the served number a request came through, when not the
										 // connection's first (broker-stamped; the reply carries it back)
constexpr uint32_t BUS_LOST = 0xff0115;  // u32: how many notifications were dropped (lost notice)

constexpr uint32_t BUS_FIRST_CLIENT_NUMBER = 0x10000;  // numbers of connections that serve nothing
constexpr uint32_t BUS_MAX_FRAME = 16u << 20;          // bytes; larger frames close the connection
constexpr uint64_t BUS_MAX_QUEUE = 64ull << 20;        // bytes queued to one peer before it is dropped

}  // namespace zt
