// Everything the tests share: platform roots, started programs, raw broker
// connections and the fixture with a broker of its own.
#pragma once

#include "tests/support/bus_fixture.h"
#include "tests/support/bus_peer.h"
#include "tests/support/process.h"
#include "tests/support/test_root.h"
