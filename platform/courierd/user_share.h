// What the connections of one user hold together, kept by the broker to
// bound them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace courierd {

struct UserShare {
	size_t connections = 0;
	uint64_t bytes = 0;          // buffered for them, in and out
	bool refusalLogged = false;  // a refused connection was logged since the count last fell
};

}  // namespace courierd
