// The stand-in router's configuration file: what reads, and what is refused
// with the line that does not.
#include <gtest/gtest.h>

#include "platform/talmord/router_config.h"

namespace {

using talmord::parseRouterConfig;

// Parses configuration text held in strings and checks either the resulting settings or the error
// message. One test covers accepted lines and defaults, the other the line number and setting name
// that a refusal reports.
TEST(RouterConfigTest, SettingsOverTheDefaults)
{
	std::string error;
	auto config = parseRouterConfig("# a router\n"
									"address 127.0.0.9\n"
									"  port 18291  \n"
									"user ops\n"
									"password two words\n"
									"packages-at 21\n"
									"package talmor-mipsle\n"
									"package wireless 3\n"
									"object queue-1\n"
									"lease 10.0.0.7 02:00:00:00:00:07\n",
		&error);
	ASSERT_TRUE(config) << error;
	EXPECT_EQ(config->address.toString(), "127.0.0.9");
	EXPECT_EQ(config->port, 18291);
	EXPECT_EQ(config->user, "ops");
	// The value is the rest of the line, so the space inside it stays, while the spaces around the
	// port line are dropped.
	EXPECT_EQ(config->password, "two words");
	EXPECT_TRUE(config->packagesAtOldPath);
	ASSERT_EQ(config->packages.size(), 2u);
	// A package line without a bundle number gets 0; "wireless 3" gets 3.
	EXPECT_EQ(config->packages[0].bundle, 0u);
	EXPECT_EQ(config->packages[1].bundle, 3u);
	EXPECT_EQ(config->objects, std::vector<std::string>{"queue-1"});
	// No version line was given, so this is the default.
	EXPECT_EQ(config->version, "7.0");
	ASSERT_EQ(config->leases.size(), 1u);
	EXPECT_EQ(config->leases[0].address.toString(), "10.0.0.7");
	EXPECT_EQ(config->leases[0].mac.toString(), "02:00:00:00:00:07");
}

TEST(RouterConfigTest, LinesThatDoNotReadAreNamed)
{
	const struct {
		std::string text;
		std::string error;
	} cases[] = {
		{"address 10.0.0.1\n", "line 1 (address): not a loopback address"},
		{"\nport 0\n", "line 2 (port): not a port"},
		{"port 65536\n", "line 1 (port): not a port"},
		{"packages-at 22\n", "line 1 (packages-at): packages are at 24,23 or at 21"},
		{"package wireless x\n", "line 1 (package): package NAME [BUNDLE]"},
		{"lease 10.0.0.7\n", "line 1 (lease): lease ADDRESS MAC"},
		{"lease 10.0.0.7 02:00:00:00:00\n", "line 1 (lease): lease ADDRESS MAC"},
		{"colour blue\n", "line 1 (colour): unknown setting"},
	};
	for (const auto& c : cases) {
		std::string error;
		EXPECT_FALSE(parseRouterConfig(c.text, &error)) << c.text;
		EXPECT_EQ(error, c.error) << c.text;
	}
}

}  // namespace
