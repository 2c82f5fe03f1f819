// The expression language's costs: parsing the 20 built-in scripts, building
// the whole library as its first use does, evaluating the scripts (services
// answering at once), expanding the default device tooltip as a tooltip
// request does, and maps keyed by OIDs of 100,000 keys as the SNMP tables and
// refresher hold them.
#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/convert/oid.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"
#include "platform/courier/runner.h"
#include "server/calc/calc_language.h"
#include "server/labels/label_template.h"
#include "server/labels/template_vars.h"

namespace {

// Quiet services: every call answers at once as a failed one would.
class Library {
public:
	Library()
	{
		zt::setLogSink([](zt::LogLevel, const std::vector<uint32_t>&, const std::string&) {});
		language.createBuiltins();
	}
	CalcServices services;
	CalcLanguage language{&services};
};

void BM_ParseScripts(benchmark::State& state)
{
	Library library;
	const ExprGrammar& grammar = library.language.grammar();
	for (auto _ : state)
		for (const ScriptFunction& script : scriptFunctions()) {
			std::string error;
			benchmark::DoNotOptimize(parseExpression(grammar, script.code, error));
		}
	state.SetItemsProcessed(state.iterations() * scriptFunctions().size());
	state.SetLabel("ours");  // what building the library is measured against
}
BENCHMARK(BM_ParseScripts);

// A whole library: the natives, the self-test and the scripts as the first
// use of a fresh language builds them; beside one parse of each script.
void BM_BuildLibrary(benchmark::State& state)
{
	zt::setLogSink([](zt::LogLevel, const std::vector<uint32_t>&, const std::string&) {});
	CalcServices services;
	for (auto _ : state) {
		CalcLanguage language{&services};
		language.createBuiltins();
		benchmark::DoNotOptimize(&language.grammar());
	}
	state.SetItemsProcessed(state.iterations() * scriptFunctions().size());
	state.SetLabel("vs BM_ParseScripts");
}
BENCHMARK(BM_BuildLibrary);

void BM_EvaluateScripts(benchmark::State& state)
{
	Library library;
	ref<RefObject> device(new RefObject);
	std::vector<ref<CompiledExpr>> calls;
	for (const ScriptFunction& script : scriptFunctions())
		calls.push_back(library.language.compile(device.get(), nullptr, std::string(script.name) + "()"));
	for (auto _ : state)
		for (auto& call : calls) {
			ListenerHandle handle = call->evaluate([](const CalcValue& v) { benchmark::DoNotOptimize(v); });
		}
	state.SetItemsProcessed(state.iterations() * calls.size());
}
BENCHMARK(BM_EvaluateScripts);

// One tooltip request: the default template split and compiled for the
// device, its expressions evaluated at the next turn of the loop, then its
// Device variables expanded. No map holds other objects, so references and
// related lists come out empty.
void BM_ExpandDefaultDeviceTooltip(benchmark::State& state)
{
	Common common;
	zt::ManualClock clock;
	zt::ThinRunner runner;
	zt::ThinRunner* previous = zt::getRunner();
	zt::setRunner(&runner);
	Library library;
	MapServices maps;
	TemplateVars vars(maps, [] { return uint32_t(zt::wallSeconds()); });
	const std::string tooltip = ServerConfiguration().mapDeviceTooltip;
	ref<Device> device(new Device);
	device->name = "core";
	device->addresses = {0x0100000a, 0x0200000a};
	device->macs = Bytes("\x00\x11\x22\x33\x44\x55", 6);
	size_t length = 0;
	for (auto _ : state) {
		std::string shown;
		ref<LabelTemplate> label(new LabelTemplate(library.language, tooltip, 0, nullptr, device.get(), nullptr,
			[&](const std::string& text) { shown = expandObjectVars(vars.device, text, device.get()); }));
		clock.advance(0);
		length += shown.size();
	}
	if (length == 0)
		state.SkipWithError("the tooltip never reported");
	state.SetItemsProcessed(state.iterations());
	zt::setRunner(previous);
}
BENCHMARK(BM_ExpandDefaultDeviceTooltip);

std::vector<OidKey> oidKeys(size_t count)
{
	std::mt19937 random(7);
	std::vector<OidKey> keys;
	for (size_t i = 0; i < count; ++i) {
		// Table rows: the interface table's columns by interface index.
		OidKey key = OidKey::parse("1.3.6.1.2.1.2.2.1");
		key.components.push_back(1 + random() % 22);
		key.components.push_back(random() % 100000);
		keys.push_back(std::move(key));
	}
	return keys;
}

void BM_OidKeyMapInsert(benchmark::State& state)
{
	auto keys = oidKeys(100000);
	for (auto _ : state) {
		std::map<OidKey, uint32_t> map;
		for (size_t i = 0; i < keys.size(); ++i)
			map.emplace(keys[i], static_cast<uint32_t>(i));
		benchmark::DoNotOptimize(map.size());
	}
	state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_OidKeyMapInsert)->Unit(benchmark::kMillisecond);

void BM_OidKeyMapFind(benchmark::State& state)
{
	auto keys = oidKeys(100000);
	std::map<OidKey, uint32_t> map;
	for (size_t i = 0; i < keys.size(); ++i)
		map.emplace(keys[i], static_cast<uint32_t>(i));
	for (auto _ : state)
		for (const OidKey& key : keys)
			benchmark::DoNotOptimize(map.find(key));
	state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_OidKeyMapFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
