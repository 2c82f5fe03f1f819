// Counting, references and the boxed values.
#include <gtest/gtest.h>

#include "webtoolkit/core/object.h"

namespace ovk {
namespace {

// Reports through the counter it is given, which must outlive the object.
struct Tracked : OVKObject {
	explicit Tracked(int* alive) : alive_(alive) { ++*alive_; }
	~Tracked() override { --*alive_; }
	std::string getClassName() const override { return "Tracked"; }
	int* alive_;
};

TEST(ReferenceTest, TheLastReferenceDeletesAndSelfAssignmentKeeps)
{
	int alive = 0;
	Tracked* t = new Tracked(&alive);
	EXPECT_EQ(t->refCount(), 0) << "a new object is not yet counted";
	{
		Reference<Tracked> a = t;
		// Assigning the object already held must not let the count touch 0, or the object would be
		// deleted while still in use.
		a = t;
		EXPECT_EQ(t->refCount(), 1);
		Reference<Tracked>& same = a;  // through an alias: a self-assignment the compiler lets pass
		a = same;
		EXPECT_EQ(alive, 1);
		Reference<Tracked> b = a;
		EXPECT_EQ(t->refCount(), 2);
	}
	EXPECT_EQ(alive, 0);
}

TEST(BoxedValueTest, TextsNumbersAndFlags)
{
	// The conversions are separate: the text "true" is true but its number is 0, while "42" is
	// true and 42. The integer -5 is false although it is not zero.
	struct Case {
		Reference<OVKObject> value;
		const char* className;
		bool boolValue;
		int intValue;
		const char* text;
	} cases[] = {
		{new OVKBoolean(true), "OVKBoolean", true, 1, "true"},
		{new OVKBoolean(false), "OVKBoolean", false, 0, "false"},
		{new OVKInteger(-5), "OVKInteger", false, -5, "-5"},
		{new OVKString("42"), "OVKString", true, 42, "42"},
		{new OVKString("true"), "OVKString", true, 0, "true"},
		{new OVKString("false"), "OVKString", false, 0, "false"},
		{new OVKString(""), "OVKString", false, 0, ""},
		{new OVKIntVector(), "OVKIntVector", false, 0, ""},
		{new OVKMap(), "OVKMap", false, 0, ""},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(c.value->getClassName(), c.className);
		EXPECT_EQ(c.value->boolValue(), c.boolValue) << c.text;
		EXPECT_EQ(c.value->intValue(), c.intValue) << c.text;
		EXPECT_EQ(c.value->toString(), c.text);
	}
}

TEST(OVKMapTest, NullRemovesAndReplacedValuesAreReleased)
{
	int alive = 0;
	Reference<OVKMap> map = new OVKMap();
	// Null is not stored: it removes the entry, and for an unused key does nothing.
	map->setProperty(3, nullptr);
	EXPECT_EQ(map->size(), 0u);
	EXPECT_EQ(map->getProperty(3), nullptr);
	map->setProperty(3, new Tracked(&alive));
	// The map holds the only reference, so the first object dies when the second takes its key.
	map->setProperty(3, new Tracked(&alive));
	EXPECT_EQ(alive, 1) << "the replaced value is released";
	// An unused key has no effect here; the null on the next line releases the remaining object
	// and brings the counter to 0.
	map->removeProperty(4);
	map->setProperty(3, nullptr);
	EXPECT_EQ(alive, 0);
	EXPECT_EQ(map->asMap(), map.get());
	EXPECT_EQ(map->asIntVector(), nullptr);
}

}  // namespace
}  // namespace ovk
