// A freshly booted stand-in kernel for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/harness.h"

class KernelTest : public ::testing::Test {
protected:
	void SetUp() override { kh_reset(); }
	void TearDown() override { kh_reset(); }

	static std::string log() { return kh_log(); }
	static std::string faults() { return kh_faults(); }
};
