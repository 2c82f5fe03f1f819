// Reference counting and the holder that keeps objects alive.
#include <gtest/gtest.h>

#include "base/object/base_object.h"

namespace {

// Follows one object through retain, release and the ref holder; its destructor sets a caller's
// flag, so a test can see the deletion without touching the deleted object.
struct Tracked : RefObject {
	bool* gone;
	explicit Tracked(bool* g) : gone(g) {}
	~Tracked() override { *gone = true; }
};

TEST(RefObject, LastReleaseDeletes)
{
	bool gone = false;
	auto* t = new Tracked(&gone);
	EXPECT_EQ(t->refCount(), 0u);
	t->retain();
	t->retain();
	t->release();
	EXPECT_FALSE(gone);
	t->release();
	EXPECT_TRUE(gone);
}

TEST(RefObject, HolderSurvivesSelfAssignmentAndRetainsBeforeReleasing)
{
	bool gone = false;
	ref<Tracked> a(new Tracked(&gone));
	// The holder's count is the only one here, so releasing before retaining would delete the very
	// object being assigned.
	a = a.get();
	EXPECT_FALSE(gone);
	EXPECT_EQ(a->refCount(), 1u);
	ref<Tracked> b = a;
	EXPECT_EQ(a->refCount(), 2u);
	// b still has its own count, so the object goes only when b is cleared.
	a.reset();
	EXPECT_FALSE(gone);
	b = nullptr;
	EXPECT_TRUE(gone);
}

TEST(RefObject, OnlyObjectListsAnswerTheListInterface)
{
	struct Dummy : PlainObjectList {
		BaseObject* find(uint32_t) const override { return nullptr; }
		BaseObject* next(const BaseObject*) const override { return nullptr; }
	};
	ref<Dummy> list(new Dummy);
	ref<BaseObject> plain(new BaseObject);
	EXPECT_EQ(list->queryInterface(IID_OBJECT_LIST), list.get());
	EXPECT_EQ(plain->queryInterface(IID_OBJECT_LIST), nullptr);
}

}  // namespace
