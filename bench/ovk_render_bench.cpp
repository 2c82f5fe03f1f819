// What drawing a user interface costs the web toolkit: a whole window of 100
// and 1,000 labels (time, and bytes of the reply), 1,000 labels changing
// their text in one reply, a table of 1,000 rows and 5 columns drawn first
// and then once more after one change, and a list of 1,000 items.
#include <benchmark/benchmark.h>

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/table_models.h"
#include "webtoolkit/engine/client_input.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/server_update_manager.h"
#include "webtoolkit/engine/window_peers.h"

namespace {

using namespace ovk;

// A browser message that reported nothing.
struct NoInput : ClientInput {
	void setComponentProperty(Component*, int, OVKObject*) override {}
	void setComponentAction(Component*, int, OVKObject*) override {}
	bool hasComponentInput(Component*, int) const override { return false; }
	OVKObject* getComponentInput(Component*, int) const override { return nullptr; }
	OVKObject* getApplicationInput(int) const override { return nullptr; }
};

// A session whose window holds one column; its first full refresh is done.
struct Session {
	// Declared before the recorder because members are built in declaration order and destroyed in
	// reverse: the recorder is handed this address, so the input must outlive it.
	NoInput input;
	Reference<Application> app = new Application();
	Reference<ServerUpdateRecorder> record = new ServerUpdateRecorder(*app, &input);
	Reference<Column> column = new Column();
	// Shared by both render methods, so a partial reply works with the same map that an earlier
	// full render was given.
	RenderStateMap states;

	Session()
	{
		// The recorder goes in before doInit() and the first add; the purge at the end then drops
		// whatever this setup recorded.
		app->getUpdateManager()->setServerUpdateManager(record.get());
		app->doInit();
		app->getDefaultWindow()->getContent()->add(column.get());
		record->purge();
	}

	// The reply for the whole window, as text.
	std::string renderWindow()
	{
		// A new message for each call, so the text returned is one reply and never grows from call
		// to call.
		Reference<ServerMessage> message = new ServerMessage();
		Reference<RenderContext> context = new RenderContext(message.get(), &states);
		Reference<ServerComponentUpdate> refresh = new ServerComponentUpdate(nullptr);
		Window* window = app->getDefaultWindow();
		// The cast is unchecked and relies on the default window's peer being a WindowPeer. The
		// record is neither read nor purged here, so repeated calls render the whole window each
		// time.
		static_cast<WindowPeer*>(peerOf(window))->renderRefresh(context.get(), refresh.get(), window);
		return message->render();
	}

	// The reply for what the record holds, parents first, then purged.
	std::string renderRecord()
	{
		Reference<ServerMessage> message = new ServerMessage();
		Reference<RenderContext> context = new RenderContext(message.get(), &states);
		std::vector<Reference<Component>> parents;
		record->getOrderedComponents(parents);
		// One set for the whole pass: each parent's renderUpdate gets what the calls before it
		// left there.
		ComponentPeer::Replaced replaced;
		// A component without a peer is skipped. The container id is asked of the peer one level
		// up, the parent's own parent.
		for (const Reference<Component>& parent : parents)
			if (ComponentPeer* peer = peerOf(parent.get()))
				peer->renderUpdate(context.get(), record->getUpdateFor(parent.get()),
					peerOf(parent->getParent())->getContainerID(parent.get()), replaced);
		// Only after the loop, which still reads the updates; without it the next reply would
		// carry this round's changes again.
		record->purge();
		return message->render();
	}
};

void BM_InitialWindow(benchmark::State& state)
{
	Session session;
	// The labels are made outside the timed loop, so only rendering is measured.
	for (int i = 0; i < state.range(0); ++i)
		session.column->add(new Label("label " + std::to_string(i)));
	size_t bytes = 0;
	for (auto _ : state)
		bytes = session.renderWindow().size();
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InitialWindow)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PartialUpdates(benchmark::State& state)
{
	Session session;
	std::vector<Reference<Label>> labels;
	for (int i = 0; i < state.range(0); ++i) {
		labels.push_back(new Label("x"));
		session.column->add(labels.back().get());
	}
	// Drops the adds, so that the first timed round holds text changes alone.
	session.record->purge();
	size_t bytes = 0;
	int round = 0;
	for (auto _ : state) {
		// Counted up before use: the texts run "1", "2", "3", so each differs from the starting
		// "x" and from the round before, and every setText is a real change.
		++round;
		for (const Reference<Label>& label : labels)
			label->setText(std::to_string(round));
		bytes = session.renderRecord().size();
	}
	// The size of the last round's reply. The texts lengthen with the round number: at round 10
	// each label has two characters instead of one.
	state.counters["reply_bytes"] = static_cast<double>(bytes);
	state.SetComplexityN(state.range(0));
}
// Runs with 10, 100 and 1,000 labels; Complexity() without an argument lets the library choose the
// best fitting curve.
BENCHMARK(BM_PartialUpdates)->RangeMultiplier(10)->Range(10, 1000)->Complexity()->Unit(benchmark::kMillisecond);

Reference<Table> bigTable(Session& session)
{
	Reference<DefaultTableModel> model = new DefaultTableModel(5, 1000);
	Reference<Table> table = new Table(model.get());
	session.column->add(table.get());
	// Validation comes before the purge, so anything it records is dropped as well.
	session.app->doValidation();
	session.record->purge();
	return table;
}

void BM_TableFirstRender(benchmark::State& state)
{
	Session session;
	bigTable(session);
	size_t bytes = 0;
	for (auto _ : state)
		bytes = session.renderWindow().size();
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TableFirstRender)->Unit(benchmark::kMillisecond);

void BM_TableOneChange(benchmark::State& state)
{
	Session session;
	Reference<Table> table = bigTable(session);
	// Untimed: the table is drawn once through the shared states before the first change is
	// measured.
	session.renderWindow();
	size_t bytes = 0;
	int round = 0;
	for (auto _ : state) {
		// The colour value is 1, then 2, then 3, so no round sets the colour it already has.
		table->setBackground(new Color(static_cast<unsigned>(++round)));
		session.app->doValidation();
		bytes = session.renderRecord().size();
	}
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TableOneChange)->Unit(benchmark::kMillisecond);

void BM_ListOfThousand(benchmark::State& state)
{
	Session session;
	Reference<DefaultListModel> model = new DefaultListModel();
	for (int i = 0; i < 1000; ++i)
		model->add(new OVKString("item " + std::to_string(i)));
	// No purge is needed after this add, as renderWindow() does not read the record.
	session.column->add(new ListBox(model.get()));
	size_t bytes = 0;
	for (auto _ : state)
		bytes = session.renderWindow().size();
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListOfThousand)->Unit(benchmark::kMillisecond);

}  // namespace

// Outside the unnamed namespace because it defines the program's main().
BENCHMARK_MAIN();
