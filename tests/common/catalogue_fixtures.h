// Test doubles for the catalogue and the special maps: a looper that records
// what it sends instead of needing a broker, and requests that arrive as if
// through the broker (with a sender path, permission bits and identity).
#pragma once

#include "tests/support/recording_looper.h"

namespace maptest {

using RecordingLooper = wardex::test::RecordingLooper;

}  // namespace maptest
