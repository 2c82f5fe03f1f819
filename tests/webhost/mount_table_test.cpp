// The host's mount table: reading the config file and choosing the servlet.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/webhost/mount_table.h"

namespace {

// Feeds parseMountTable config text and findMount a ready list of mounts. The parser returns
// either the mounts or nothing, with an error that names the offending line. The lookup returns an
// index into the list and the part of the path left after the prefix.
TEST(MountTable, ReadsMountsAndTheirPlugins)
{
	std::string error;
	auto mounts = parseMountTable("# the servlets\n\n/kid-control libkid.so\n  /app   /opt/app.so  \n", "/etc/web",
		&error);
	ASSERT_TRUE(mounts) << error;
	ASSERT_EQ(mounts->size(), 2u);
	EXPECT_EQ((*mounts)[0].prefix, "/kid-control");
	// A plug-in path that is not absolute is taken from the directory given as the second
	// argument.
	EXPECT_EQ((*mounts)[0].plugin, "/etc/web/libkid.so");
	EXPECT_EQ((*mounts)[1].plugin, "/opt/app.so");
}

TEST(MountTable, RefusesLinesThatDoNotRead)
{
	struct Case {
		const char* text;
		const char* error;
	};
	const Case cases[] = {
		{"/a\n", "line 1: expected \"PREFIX PLUGIN\""},
		{"/a x.so y\n", "line 1: expected \"PREFIX PLUGIN\""},
		{"\na x.so\n", "line 2: the prefix must start with '/' and not end with '/'"},
		{"/a/ x.so\n", "line 1: the prefix must start with '/' and not end with '/'"},
		{"/a x.so\n/a y.so\n", "line 2: /a is mounted twice"},
	};
	for (const Case& c : cases) {
		std::string error;
		EXPECT_FALSE(parseMountTable(c.text, "", &error)) << c.text;
		EXPECT_EQ(error, c.error) << c.text;
	}
}

TEST(MountTable, LongestCoveringPrefixWins)
{
	std::vector<Mount> mounts = {{"/", "root.so"}, {"/app", "app.so"}, {"/app/admin", "admin.so"}};
	struct Case {
		const char* path;
		size_t index;
		const char* relative;
	};
	// A prefix covers a path only up to a '/' or the end: /apple begins with /app but goes to the
	// root mount, and /app/administer stays with /app.
	const Case cases[] = {
		{"/", 0, ""},
		{"/x", 0, "/x"},
		{"/app", 1, ""},
		{"/app/", 1, "/"},
		{"/app/page", 1, "/page"},
		{"/apple", 0, "/apple"},
		{"/app/admin/users", 2, "/users"},
		{"/app/administer", 1, "/administer"},
	};
	for (const Case& c : cases) {
		auto match = findMount(mounts, c.path);
		ASSERT_TRUE(match) << c.path;
		EXPECT_EQ(match->index, c.index) << c.path;
		EXPECT_EQ(match->relative, c.relative) << c.path;
	}
	EXPECT_FALSE(findMount({{"/app", "app.so"}}, "/other"));
}

}  // namespace
