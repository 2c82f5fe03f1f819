// Throughput of the message forms the broker and the database use on every
// frame and row: flatten and parse, on one object and on a get-all page.
// The JSON text form is measured too, for ztc and the logs.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include "platform/courier/keys.h"
#include "platform/courier/message.h"
#include "platform/courier/message_json.h"

namespace {

using zt::message;

// A monitored service object as a get reply carries it: about thirty fields of
// mixed kinds, strings of typical lengths, a couple of arrays and one nested message.
message typicalObject(uint32_t id)
{
	message m;
	zt::Be32 addr;
	inet_pton(AF_INET, "127.0.0.1", &addr.value);
	zt::Addr6 addr6;
	inet_pton(AF_INET6, "fe80::1:2ff:fe03:405", addr6.bytes.data());
	m.insert(zt::OBJ_ID, id);
	m.insert(zt::OBJ_NAME, std::string("core-switch-") + std::to_string(id));
	m.insert(0x10001, std::string("Switch in the server room, second rack from the door"));
	m.insert(0x10002, addr);
	m.insert(0x10003, addr6);
	m.insert(0x10004, uint32_t(30));  // probe interval, s
	m.insert(0x10005, uint32_t(5));   // time-out, s
	m.insert(0x10006, true);
	m.insert(0x10007, false);
	m.insert(0x10008, uint64_t(1718000000123456ull));
	m.insert(0x10009, uint64_t(987654321012ull));
	m.insert(0x1000a, std::string("up"));
	m.insert(0x1000b, std::string("admin"));
	m.insert(0x1000c, std::string("02:42:ac:11:00:02"));
	m.insert(0x1000d, zt::Raw{std::string(16, '\x5a')});
	m.insert_vector(0x1000e, std::vector<uint32_t>{1, 2, 3, 5, 8, 13, 21, 34});
	m.insert_vector(0x1000f, std::vector<uint64_t>{100, 200, 300, 400});
	m.insert_vector(0x10010, std::vector<zt::Be32>{addr, addr, addr});
	m.insert_vector(0x10011, std::vector<std::string>{"ping", "http", "dns"});
	message probe;
	probe.insert(0x20001, uint32_t(80));
	probe.insert(0x20002, std::string("GET / HTTP/1.0"));
	probe.insert(0x20003, true);
	m.insert(0x10012, probe);
	for (uint32_t i = 0; i < 12; ++i) {
		if (i % 3 == 0)
			m.insert(0x10020 + i, uint32_t(i * 1000));
		else if (i % 3 == 1)
			m.insert(0x10020 + i, std::string("value ") + std::to_string(i));
		else
			m.insert(0x10020 + i, i % 2 == 0);
	}
	return m;
}

// A get-all reply page: a hundred objects in OBJ_ITEMS, with the routing fields.
message getAllPage()
{
	std::vector<message> items;
	for (uint32_t i = 0; i < 100; ++i)
		items.push_back(typicalObject(i));
	message m;
	m.insert_vector(zt::SYS_TO, std::vector<uint32_t>{0x10005, 7});
	m.insert(zt::SYS_IS_REPLY, true);
	m.insert(zt::SYS_REQID, uint32_t(4711));
	m.insert(zt::OBJ_CONTINUE, uint32_t(100));
	m.insert_vector(zt::OBJ_ITEMS, std::move(items));
	return m;
}

const message& sample(int which)
{
	static const message object = typicalObject(1);
	static const message page = getAllPage();
	return which == 0 ? object : page;
}

void setLabel(benchmark::State& state, const message& m)
{
	state.SetLabel(std::to_string(m.size()) + " fields, " + std::to_string(m.flatSize()) + " bytes");
}

void BM_Flatten(benchmark::State& state)
{
	const message& m = sample(static_cast<int>(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(m.flatten());
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * m.flatSize()));
	setLabel(state, m);
}

void BM_Parse(benchmark::State& state)
{
	const message& m = sample(static_cast<int>(state.range(0)));
	const std::string flat = m.flatten();
	for (auto _ : state) {
		message back;
		if (back.parse(flat) != zt::ParseError::None)
			state.SkipWithError("parse failed");
		benchmark::DoNotOptimize(back);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flat.size()));
	setLabel(state, m);
}

// What the broker does with every frame: read it, change a routing field, write it.
void BM_ParseAndReflatten(benchmark::State& state)
{
	const message& m = sample(static_cast<int>(state.range(0)));
	const std::string flat = m.flatten();
	std::string out;
	for (auto _ : state) {
		message back;
		back.parse(flat);
		back.insert_vector(zt::SYS_SOURCE, std::vector<uint32_t>{103});
		out.clear();
		back.flattenTo(out);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * flat.size()));
	setLabel(state, m);
}

void BM_ToJson(benchmark::State& state)
{
	const message& m = sample(static_cast<int>(state.range(0)));
	size_t bytes = zt::toJson(m).size();
	for (auto _ : state)
		benchmark::DoNotOptimize(zt::toJson(m));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
	setLabel(state, m);
}

void BM_FromJson(benchmark::State& state)
{
	const message& m = sample(static_cast<int>(state.range(0)));
	const std::string text = zt::toJson(m);
	for (auto _ : state) {
		message back;
		if (!zt::fromJson(text, back, nullptr))
			state.SkipWithError("fromJson failed");
		benchmark::DoNotOptimize(back);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
	setLabel(state, m);
}

// Argument 0: one typical object; 1: a get-all page of 100 objects.
BENCHMARK(BM_Flatten)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_Parse)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_ParseAndReflatten)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_ToJson)->ArgName("page")->Arg(0)->Arg(1);
BENCHMARK(BM_FromJson)->ArgName("page")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
