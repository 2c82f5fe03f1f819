// The web toolkit's engine in-process, as a browser session drives it: the
// initialize reply for windows of 100 and 1,000 components, one cycle with
// 1,000 changed components, a 1,000 x 5 table rendered whole and after one
// change, a 1,000-item list, and sessions: how fast they start and what an
// empty one holds on the heap. Reply sizes are reported as counters.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/heap_counter.h"
#include "platform/courier/keys.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/list_models.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/table_models.h"
#include "webtoolkit/engine/web_container_servlet.h"

namespace {

using namespace ovk;

// Answers every exchange at once with an error reply, so no broker is needed and no bus round trip
// enters the timings.
class NoBus : public Context {
public:
	zt::message exchangeMessage(const zt::message&, int) override
	{
		zt::message reply;
		reply.insert(zt::SYS_ERROR, uint32_t(1));
		return reply;
	}
};

// An application whose window content the benchmark builds.
using Build = std::function<void(Column&)>;

// The servlet makes one of these per session and the engine calls init, which wraps a column in a
// content pane and lets the stored builder fill it. The column stays reachable afterwards, so a
// benchmark can change components between two requests.
class BenchApplication : public Application {
public:
	explicit BenchApplication(Build build) : build_(std::move(build)) {}
	void init(Reference<Window>& window) override
	{
		window = new Window();
		Reference<ContentPane> content = new ContentPane();
		window->setContent(content.get());
		column = new Column();
		content->add(column.get());
		build_(*column);
	}
	Reference<Column> column;

private:
	Build build_;
};

class BenchServlet : public WebContainerServlet {
public:
	explicit BenchServlet(Build build) : build_(std::move(build)) {}
	// Each application gets its own copy of the builder and runs it in its own init, so sessions
	// share no components or models.
	void newApplication(Reference<Application>& out) override { out = new BenchApplication(build_); }

private:
	Build build_;
};

// One browser session against the servlet.
class Session {
public:
	// The first request goes out without a cookie, as cookie_ is still empty. Of the Set-Cookie
	// value only the part before the first ';' is kept: "name=12; Path=/" becomes "name=12", which
	// later requests send back.
	explicit Session(BenchServlet& servlet) : servlet_(servlet)
	{
		std::string setCookie = request("GET", "", "", nullptr);
		cookie_ = setCookie.substr(0, setCookie.find(';'));
	}
	// The reply's size in bytes.
	size_t initialize() { return body("<client-message type=\"initialize\"/>"); }
	// The counter is raised before use: a session's first update carries trans-id 1, the next 2.
	// The initialize message carries none and leaves the counter alone.
	size_t update() { return body("<client-message trans-id=\"" + std::to_string(++transactions_) + "\"/>"); }
	// Reaches the server-side objects directly, without a request. The number after '=' in the
	// cookie is the container's id, so "name=12" looks up 12; std::stoull throws if no digits
	// follow. The cast holds because BenchServlet creates nothing but BenchApplication.
	BenchApplication& application()
	{
		uint64_t id = std::stoull(cookie_.substr(cookie_.find('=') + 1));
		return static_cast<BenchApplication&>(*servlet_.getContainer(id)->getApplication());
	}

private:
	size_t body(const std::string& message)
	{
		size_t bytes = 0;
		request("POST", "serviceId=OVK.Synchronize", message, &bytes);
		return bytes;
	}
	std::string request(const std::string& method, const std::string& query, const std::string& body, size_t* bytes)
	{
		Request request;
		request.setTarget("/bench", query);
		request.setMethod(method);
		request.setBody(body);
		if (!cookie_.empty())
			request.addHeader("Cookie", cookie_, false);
		Response response;
		NoBus context;
		// GET and POST both enter here; only the method set on the request tells them apart.
		servlet_.doPost(context, request, response);
		if (bytes)
			*bytes = response.body().size();
		std::string setCookie;
		response.getHeader("Set-Cookie", &setCookie);
		return setCookie;
	}

	BenchServlet& servlet_;
	std::string cookie_;
	uint64_t transactions_ = 0;
};

Build labels(int count)
{
	// The count is captured by value because the builder runs long after labels() has returned.
	return [count](Column& column) {
		for (int i = 0; i < count; ++i)
			column.add(new Label("label " + std::to_string(i)));
	};
}

Build table(int rows, int columns)
{
	return [rows, columns](Column& column) {
		// The model takes columns before rows, and setValueAt takes the column before the row,
		// while the cell text reads row/column: row 500, column 2 holds "500/2".
		Reference<DefaultTableModel> model = new DefaultTableModel(columns, rows);
		for (int r = 0; r < rows; ++r)
			for (int c = 0; c < columns; ++c)
				model->setValueAt(std::to_string(r) + "/" + std::to_string(c), c, r);
		column.add(new Table(model.get()));
	};
}

Build list(int items)
{
	return [items](Column& column) {
		Reference<DefaultListModel> model = new DefaultListModel();
		for (int i = 0; i < items; ++i)
			model->add(new OVKString("item " + std::to_string(i)));
		column.add(new ListBox(model.get()));
	};
}

void BM_Initialize(benchmark::State& state)
{
	Reference<BenchServlet> servlet = new BenchServlet(labels(static_cast<int>(state.range(0))));
	size_t bytes = 0;
	for (auto _ : state) {
		// A fresh session per iteration means that starting it and building its components are
		// timed along with the initialize reply.
		Session session(*servlet);
		bytes = session.initialize();
	}
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Initialize)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PartialUpdates(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	Reference<BenchServlet> servlet = new BenchServlet(labels(count));
	Session session(*servlet);
	// The full first render happens before the loop, so the timed updates carry only changes.
	session.initialize();
	size_t bytes = 0;
	int round = 0;
	for (auto _ : state) {
		// The round number makes each text differ from the one before, so every label really
		// changes in every iteration.
		++round;
		for (const Reference<Component>& child : session.application().column->getChildren())
			static_cast<Label&>(*child).setText("round " + std::to_string(round));
		bytes = session.update();
	}
	state.counters["reply_bytes"] = static_cast<double>(bytes);
	// Gives the library the size to fit against, so the runs with 100 and 1,000 labels yield a
	// linear cost estimate.
	state.SetComplexityN(count);
}
BENCHMARK(BM_PartialUpdates)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_TableFirstRenderAndOneChange(benchmark::State& state)
{
	Reference<BenchServlet> servlet = new BenchServlet(table(1000, 5));
	size_t first = 0, change = 0;
	for (auto _ : state) {
		Session session(*servlet);
		first = session.initialize();
		auto& t = static_cast<Table&>(*session.application().column->getChildren().front());
		// Column 2, row 500: replaces "500/2". The model belongs to this iteration's session, so
		// the cell has its original value each time and the write is a real change.
		static_cast<DefaultTableModel&>(*t.getModel()).setValueAt("changed", 2, 500);
		change = session.update();
	}
	state.counters["first_bytes"] = static_cast<double>(first);
	state.counters["change_bytes"] = static_cast<double>(change);
}
BENCHMARK(BM_TableFirstRenderAndOneChange)->Unit(benchmark::kMillisecond);

void BM_ListOf1000Items(benchmark::State& state)
{
	Reference<BenchServlet> servlet = new BenchServlet(list(1000));
	size_t bytes = 0;
	for (auto _ : state) {
		Session session(*servlet);
		bytes = session.initialize();
	}
	state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListOf1000Items)->Unit(benchmark::kMillisecond);

void BM_SessionCreation(benchmark::State& state)
{
	Reference<BenchServlet> servlet = new BenchServlet(labels(0));
	// Calls the servlet directly, so no request parsing or reply is part of the cost.
	for (auto _ : state)
		benchmark::DoNotOptimize(servlet->startSession());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SessionCreation);

void BM_EmptySessionHeapBytes(benchmark::State& state)
{
	constexpr int kSessions = 1000;
	double perSession = 0;
	for (auto _ : state) {
		Reference<BenchServlet> servlet = new BenchServlet(labels(0));
		// Read after the servlet exists, so its own fixed memory is not charged to the sessions.
		long long before = heapLiveBytes();
		for (int i = 0; i < kSessions; ++i)
			servlet->startSession();
		// Read while the servlet is still alive. Growth of 5,000,000 bytes over 1,000 sessions
		// would give 5,000 each; the counter reports the last iteration's figure.
		perSession = static_cast<double>(heapLiveBytes() - before) / kSessions;
	}
	state.counters["bytes_per_session"] = perSession;
}
BENCHMARK(BM_EmptySessionHeapBytes)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
