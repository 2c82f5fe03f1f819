// The IPv6 route-output stub: exported while loaded, never a route.
#include "tests/kernel/kernel_fixture.h"

namespace {

using Route6ShimTest = KernelTest;
using RouteOutput = void* (*)(void*, const void*, void*);

TEST_F(Route6ShimTest, ExportedWhileLoadedAndAlwaysNoRoute)
{
	EXPECT_EQ(kh_symbol("ip6_route_output"), nullptr);
	ASSERT_EQ(kh_module_load("route6shim"), 0);
	auto route = reinterpret_cast<RouteOutput>(kh_symbol("ip6_route_output"));
	ASSERT_NE(route, nullptr);
	int something = 0;
	EXPECT_EQ(route(nullptr, nullptr, nullptr), nullptr);
	// Non-null arguments must give the same answer, so the null result cannot hang on a null
	// check.
	EXPECT_EQ(route(&something, &something, &something), nullptr);
	// route points into the module, so it must not be called after this.
	kh_module_unload("route6shim");
	EXPECT_EQ(kh_symbol("ip6_route_output"), nullptr);
	EXPECT_EQ(log(), "");
}

}  // namespace
