// The toolkit's process-wide tables and shared values are reached by request
// threads of different sessions at once: each thread here builds its own
// session tree over the same shared fonts, colours, renderers and tables.
// Under ThreadSanitizer a race in their first use or their counts fails it.
#include <gtest/gtest.h>

#include <thread>

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/obj_watch.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/property_readers.h"
#include "webtoolkit/core/random.h"
#include "webtoolkit/core/style_sheet_loader.h"
#include "webtoolkit/core/table.h"

namespace ovk {
namespace {

struct Discard : DebugStream {
	void writeLine(const std::string&) override {}
};

const char kSheet[] = "<s><style type='Label'><properties>"
					  "<property name='font'><font typeface='Verdana' size='9pt'/></property>"
					  "<property name='background' value='#112233'/>"
					  "</properties></style></s>";

// One session's worth of work over the shared instances.
int oneSession(int seed)
{
	Reference<Application> app = new Application();
	app->doInit();
	app->setStyleSheet(StyleSheetLoader::parseString(kSheet));
	int found = 0;
	for (int i = 0; i < 40; ++i) {
		Reference<Label> label = new Label("l" + std::to_string(i));
		label->setFont(new Font(font::get((seed + i) % 12), Font::BOLD, nullptr));
		label->setForeground(color::get(i % 6));
		label->setProperty(prop::INSETS, insets::getDefault());
		app->getContentPane()->add(label.get());
		found += label->getRenderProperty(prop::FONT) != nullptr;
		found += propertyName2Index("text") == prop::TEXT;
		found += getPropertyPeerValueFunc(60, "Label") == FontPeer::getValue;
		found += FontPeer::getSimpleFontFace("Courier") == font::get(10);
		found += contenttype::get(i % 9)->getMimeType().empty() ? 0 : 1;
		app->getContentPane()->remove(label.get());
	}
	Reference<ListBox> list = new ListBox();
	Reference<Table> table = new Table(new DefaultTableModel(2, 3));
	table->validate();
	found += list->getCellRenderer() == AbstractListComponent::getDefaultListCellRenderer();
	found += table->getComponentCount() == 6;
	getInspector()->reg(table.get(), "table");
	getInspector()->delobj(table.get());
	found += getRndString(4).size() == 4;
	return found;
}

TEST(SharedSingletonsTest, SessionsOnManyThreadsShareTheLibraryValues)
{
	Discard discard;
	setDebugStream(&discard);
	constexpr int kThreads = 8;
	std::vector<int> results(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back([t, &results] { results[static_cast<size_t>(t)] = oneSession(t); });
	for (std::thread& thread : threads)
		thread.join();
	setDebugStream(nullptr);
	for (int result : results)
		EXPECT_EQ(result, 40 * 5 + 3);
	EXPECT_GT(font::get(6)->refCount(), 0) << "the shared faces are still held";
}

} // namespace
} // namespace ovk
