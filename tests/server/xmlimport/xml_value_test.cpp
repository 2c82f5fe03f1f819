// Field texts of XML exports: the backslash escapes, setting an object's
// fields through their convertors (refused texts logged, fields unchanged),
// and the byte-form reader the migration of old databases uses.
#include <gtest/gtest.h>

#include <string>

#include "base/schema/common.h"
#include "base/schema/device_types.h"
#include "platform/courier/lstream.h"
#include "server/xmlimport/xml_node.h"
#include "server/xmlimport/xml_value.h"

namespace {

// A backslash must be followed by a second backslash or by two hex digits of either case; one bad
// escape refuses the whole text. Reading runs from left to right: in the row whose text is two
// backslashes and 5c, the pair is taken first and gives one backslash, so 5c stays as plain text.
TEST(FieldTextTest, Decodes)
{
	struct Case {
		std::string raw;
		bool ok;
		// Compared only when ok is true; what a refused text leaves in the output is not checked.
		std::string decoded;
	};
	// The row that decodes to a zero byte gives its length of 3, because a string built from the
	// literal alone would end before that byte.
	const Case cases[] = {
		{"plain text", true, "plain text"},
		{"", true, ""},
		{"a\\\\b", true, "a\\b"},
		{"a\\5cb", true, "a\\b"},
		{"\\0a\\0D\\00", true, std::string("\n\r\0", 3)},
		{"\\ff\\FF", true, "\xff\xff"},
		{"\\\\5c", true, "\\5c"},
		{"a\\zz", false, ""},
		{"a\\5", false, ""},
		{"a\\", false, ""},
		{"\\g0", false, ""},
		{"\\n", false, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.raw);
		std::string out;
		ASSERT_EQ(decodeFieldText(c.raw, out), c.ok);
		if (c.ok) {
			EXPECT_EQ(out, c.decoded);
		}
	}
}

class XmlValueTest : public ::testing::Test {
protected:
	Common common;
	// gtest builds the fixture anew for each test, so the capture is in place before the body
	// runs.
	zt::LogCapture log;
};

TEST_F(XmlValueTest, SetsFieldsThroughTheirConvertors)
{
	ref<Device> device(new Device);
	XmlNode node({{"sys-id", "10010"}, {"sys-name", "core\\5crouter"}, {"addresses", "127.0.0.1, 127.0.0.2"},
		{"probeInterval", "60"}, {"secureMode", "no"}, {"netMapIDs", "5"}, {"unknownField", "x"}, {"sys-type", "15"}});
	parseXmlValue(*device->getInterface(), device.get(), node);
	EXPECT_EQ(device->id, 10010u);
	EXPECT_EQ(device->name, "core\\router");
	ASSERT_EQ(device->addresses.size(), 2u);
	EXPECT_EQ(device->addresses[0], 0x0100007fu) << "network order";
	EXPECT_EQ(device->probeInterval, 60u);
	EXPECT_FALSE(device->secureMode);
	EXPECT_TRUE(device->netMapIDs.empty()) << "a status field is not read";
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(XmlValueTest, ARefusedTextIsLoggedAndLeavesTheField)
{
	ref<Device> device(new Device);
	device->user = "kept";
	uint32_t interval = device->probeInterval;
	// The two texts fail at different steps: the first has a bad escape, while the second decodes
	// well and is refused by its convertor. Both log lines are expected, so one refusal must not
	// stop the reading of the other field.
	XmlNode node({{"user", "bad\\zz"}, {"probeInterval", "soon"}});
	parseXmlValue(*device->getInterface(), device.get(), node);
	EXPECT_EQ(device->user, "kept");
	EXPECT_EQ(device->probeInterval, interval);
	const ObjectInterface* iface = device->getInterface();
	EXPECT_TRUE(log.contains(iface->findProperty("user")->logPrefix() + "bad xml string: bad\\zz"));
	const ObjectProperty* p = iface->findProperty("probeInterval");
	EXPECT_TRUE(log.contains(p->logPrefix() + p->convertor->describe() + ": not valid value: soon"));
}

// Older database rows keep each stored field as its byte form.
TEST_F(XmlValueTest, ReadsStoredFieldsFromByteForms)
{
	ref<Device> source(new Device);
	source->id = 10011;
	source->name = "edge";
	source->addresses = {0x0100007f};
	source->probeInterval = 90;
	source->netMapIDs = {7};  // a status field: not stored, not read
	const ObjectInterface* iface = source->getInterface();
	XmlNode::Attributes bytes;
	// The values are raw bytes, so the map goes to readXmlAttributes below and not to
	// parseXmlValue, which would take a backslash byte as the start of an escape.
	for (const auto& p : iface->properties())
		bytes[p->name] = p->toBytes(source.get());
	bytes["probeTimeout"] = "abc";  // a wrong length leaves a number as it is

	ref<Device> device(new Device);
	uint32_t timeout = device->probeTimeout;
	XmlNode node(bytes);
	iface->readXmlAttributes(device.get(), node.attributes());
	EXPECT_EQ(device->id, 10011u);
	EXPECT_EQ(device->name, "edge");
	EXPECT_EQ(device->addresses, source->addresses);
	EXPECT_EQ(device->probeInterval, 90u);
	EXPECT_EQ(device->probeTimeout, timeout);
	EXPECT_TRUE(device->netMapIDs.empty());
}

}  // namespace
