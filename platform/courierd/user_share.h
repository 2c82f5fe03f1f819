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
	size_t paused = 0;           // connections whose reading is paused for what they owe
	bool refusalLogged = false;  // a refused connection was logged since the count last fell
};

}  // namespace courierd
