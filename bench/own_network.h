// A network of the benchmark's own: a user and network namespace holding
// only its loopback and the interfaces the benchmark makes there, so that
// nothing it or its programs send leaves it and the host's interfaces are
// neither seen nor touched.
#pragma once

#include <cstddef>

namespace bench {

// Moves this process, and every program it starts from then on, into the
// namespace, with the loopback up. Call before any thread starts. False when
// the system does not allow it; the process then stays where it was.
bool enterOwnNetwork();

// Makes the namespace hold count interfaces: the loopback and count - 1
// bridges without ports, made or removed as needed. False when the bridges
// could not be made.
bool holdInterfaces(size_t count);

}  // namespace bench
