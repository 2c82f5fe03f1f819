/*
 * Runs router paths, the platform root and the bus socket path through the path functions under
 * different values of ZT_ROOT. A scope guard sets the variable before each call and restores it
 * afterwards, and the expected results hold only if every call sees the value set just before it.
 */
#include "platform/bedrock/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zt {
namespace {

// Sets ZT_ROOT (or unsets it for nullopt) for one test and puts it back after.
class RootVariable {
public:
	explicit RootVariable(std::optional<std::string> value)
	{
		// Copied at once, because setenv and unsetenv may invalidate the text that getenv points
		// to.
		if (const char* old = std::getenv("ZT_ROOT"))
			old_ = old;
		if (value)
			setenv("ZT_ROOT", value->c_str(), 1);
		else
			unsetenv("ZT_ROOT");
	}
	~RootVariable()
	{
		if (old_)
			setenv("ZT_ROOT", old_->c_str(), 1);
		else
			unsetenv("ZT_ROOT");
	}

private:
	std::optional<std::string> old_;
};

TEST(PathsTest, PutsRouterPathsBelowTheRoot)
{
	struct Case {
		std::optional<std::string> root;
		const char* routerPath;
		const char* path;
	};
	const Case cases[] = {
		{std::nullopt, "/ram/x", "/ram/x"},
		{"", "/ram/x", "/ram/x"},
		{"/", "/ram/x", "/ram/x"},
		{"/tmp/r", "/ram/x", "/tmp/r/ram/x"},
		{"/tmp/r//", "/ram/x", "/tmp/r/ram/x"},
		{"/tmp/r", "relative/x", "relative/x"},
		{"/tmp/r", "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.root.value_or("(unset)") + " " + c.routerPath);
		RootVariable root(c.root);
		EXPECT_EQ(platformPath(c.routerPath), c.path);
	}
}

TEST(PathsTest, FindsTheBusSocketBelowTheRoot)
{
	RootVariable root("/tmp/r/");
	EXPECT_EQ(platformRoot(), "/tmp/r");
	EXPECT_EQ(busSocketPath(), "/tmp/r/run/courier.sock");
}

}  // namespace
}  // namespace zt
