// The settings holder: stored record, apply before accept, publication.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "platform/courier/looper.h"
#include "platform/kitbag/holder.h"
#include "tests/support/failing_writes.h"
#include "tests/support/recording_looper.h"
#include "tests/support/test_root.h"

namespace {

using zt::message;

// save() writes all three fields but load() reads back only 1 and 2, so a client sees the state
// and cannot set it. After a restart it is "stopped" again, whatever the file says.
struct Settings : zt::HolderRecord {
	bool enabled = false;
	std::string dir = "wardex";
	std::string state = "stopped";  // never loaded from a message
	std::string typeName() const override { return "test settings"; }
	void save(message& m) const override
	{
		m.insert(1, enabled);
		m.insert(2, dir);
		m.insert(3, state);
	}
	void load(const message& m) override
	{
		// The present value is handed in as the fallback, so a message without a field leaves that
		// setting as it was.
		enabled = m.get<bool>(1, enabled);
		dir = m.get<std::string>(2, dir);
	}
};

class TestHolder : public zt::AHolder {
public:
	TestHolder() : AHolder("/zenta/store/test/settings") {}
	std::vector<std::pair<bool, std::string>> applied;  // (had old, proposed dir)

protected:
	std::unique_ptr<zt::HolderRecord> newRecord() override { return std::make_unique<Settings>(); }
	void copyRecord(zt::HolderRecord& to, const zt::HolderRecord& from) override
	{
		// The casts hold because newRecord() makes nothing but Settings. The whole struct is
		// assigned, so state is copied here although load() skips it.
		static_cast<Settings&>(to) = static_cast<const Settings&>(from);
	}
	message apply(const zt::HolderRecord* old, const zt::HolderRecord& proposed) override
	{
		const auto& p = static_cast<const Settings&>(proposed);
		// Noted before the check below, so a refused proposal is listed in applied as well. An
		// empty message returned from here means the proposal was taken.
		applied.emplace_back(old != nullptr, p.dir);
		if (p.dir.empty())
			return zt::failedMsg("no data directory");
		return {};
	}
};

using wardex::test::RecordingLooper;

// Builds a set command for handler 100, the number the tests register their holder under. Field 3
// tries to set the state, which load() must ignore, and the reply is asked for so that the tests
// can read the outcome from looper.sent.
message setRequest(bool enabled, const std::string& dir)
{
	message m;
	m.insert(zt::SYS_COMMAND, zt::CMD_SET);
	m.insert(1, enabled);
	m.insert(2, dir);
	m.insert(3, std::string("forged state"));
	m.insert_vector(zt::SYS_TO, zt::Path{100});
	m.insert_vector(zt::SYS_SOURCE, zt::Path{0x10001});
	m.insert(zt::SYS_WANTS_REPLY, true);
	return m;
}

TEST(Holder, StoresAcceptedChangesAndReadsThemBackAtInit)
{
	wardex::test::TestRoot root;
	RecordingLooper looper;
	{
		TestHolder holder;
		looper.addHandler(100, &holder);
		holder.init();
		// Even in an empty root, init() applies the default record once. The check is an ASSERT
		// because the next line indexes the list.
		ASSERT_EQ(holder.applied.size(), 1u);
		EXPECT_FALSE(holder.applied[0].first) << "the first application has no old record";

		message subscribe;
		subscribe.insert(zt::SYS_COMMAND, zt::CMD_SUBSCRIBE);
		subscribe.insert_vector(zt::SYS_TO, zt::Path{100});
		subscribe.insert_vector(zt::SYS_SOURCE, zt::Path{0x10002});
		looper.dispatch(subscribe);
		// Drops whatever the subscription itself sent, so a notification found below can only come
		// from the set request.
		looper.sent.clear();

		looper.dispatch(setRequest(true, "data"));
		ASSERT_FALSE(looper.sent.empty());
		EXPECT_FALSE(zt::isError(looper.sent.back())) << "the reply";
		bool published = false;
		for (const message& m : looper.sent)
			if (m.get<uint32_t>(zt::SYS_COMMAND) == zt::CMD_NOTIFY) {
				published = true;
				EXPECT_EQ(m.get<std::string>(2), "data");
			}
		EXPECT_TRUE(published);
		EXPECT_EQ(static_cast<Settings&>(holder.current()).state, "stopped") << "state is not client-settable";

		struct stat st;
		ASSERT_EQ(stat(root("/zenta/store/test/settings").c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0600u);
		// The looper outlives this block, so the holder is taken out of it before being destroyed.
		looper.removeHandler(100);
	}
	// This holder was never sent a request, so "data" can only have come from the file.
	TestHolder again;
	again.init();
	const auto& s = static_cast<Settings&>(again.current());
	EXPECT_TRUE(s.enabled);
	EXPECT_EQ(s.dir, "data");
}

TEST(Holder, RefusedChangeKeepsRecordAndFile)
{
	wardex::test::TestRoot root;
	RecordingLooper looper;
	TestHolder holder;
	looper.addHandler(100, &holder);
	holder.init();
	looper.dispatch(setRequest(true, "kept"));
	// The empty dir makes apply() refuse the whole request, so the record must stay at "kept".
	looper.dispatch(setRequest(false, ""));
	EXPECT_EQ(zt::getErrorText(looper.sent.back()), "no data directory");
	EXPECT_EQ(static_cast<Settings&>(holder.current()).dir, "kept");
	TestHolder reread;
	reread.init();
	EXPECT_EQ(static_cast<Settings&>(reread.current()).dir, "kept");
}

// A change the disk cannot take stays in force for this run, and the stored
// record is still the last one written whole: the next start reads it.
TEST(Holder, ChangeThatCannotBeStoredKeepsTheLastStoredRecord)
{
	wardex::test::TestRoot root;
	RecordingLooper looper;
	TestHolder holder;
	looper.addHandler(100, &holder);
	holder.init();
	looper.dispatch(setRequest(true, "stored"));
	{
		wardex::test::FailingWrites failing({ENOSPC, 10, 0});
		looper.dispatch(setRequest(true, "not stored"));
		// Without this check the test could pass its first half with no write having failed at
		// all.
		EXPECT_GT(wardex::test::FailingWrites::failures(), 0u);
	}
	EXPECT_EQ(static_cast<Settings&>(holder.current()).dir, "not stored");
	// Made after the failing block has ended, and reads the same path: memory says "not stored"
	// while the file still says "stored".
	TestHolder reread;
	reread.init();
	EXPECT_EQ(static_cast<Settings&>(reread.current()).dir, "stored");
}

TEST(Holder, UnreadableStoredRecordFallsBackToDefaults)
{
	wardex::test::TestRoot root;
	// The file must be in place before init(), which is what reads it. The expected "wardex" is
	// the member default in Settings.
	ASSERT_TRUE(root.writeFile("/zenta/store/test/settings", "garbage"));
	TestHolder holder;
	holder.init();
	EXPECT_EQ(static_cast<Settings&>(holder.current()).dir, "wardex");
}

}  // namespace
