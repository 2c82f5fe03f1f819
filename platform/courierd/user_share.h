// What the connections of one user hold together, kept by the broker to
// bound them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace courierd {

struct UserShare {
	size_t connections = 0;
	uint64_t bytes = 0;  // buffered for them, in and out
	// Bytes of their client connections' frames that wait in others' queues;
	// the entry stays while any do, after the connections are gone.
	uint64_t owes = 0;
	// Bytes of replies and notifications that wait in their client
	// connections' queues (services' frames and the broker's own).
	uint64_t waiting = 0;
	size_t paused = 0;           // connections whose reading is paused for what they owe or leave waiting
	bool refusalLogged = false;  // a refused connection was logged since the count last fell
};

}  // namespace courierd
