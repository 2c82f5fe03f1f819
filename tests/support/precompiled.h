// Parsed once per build and given to every test file (clang builds, see
// tests/CMakeLists.txt): GoogleTest, GoogleMock, the standard headers most
// tests use and the bus's. Parsing these was most of a test file's compile.
// Test files still include what they use: the gcc builds have no
// precompiled header.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/courier/message.h"
#include "platform/courier/message_json.h"
#include "platform/courier/runner.h"
#include "tests/support/test_root.h"
#include "tests/support/waiting.h"
