// Function data sources: compiling their code and recording each value.
#include "server/datasource/function_sources.h"

#include "platform/courier/clock.h"

void FunctionSources::compile(DataSourceWork& source)
{
	ref<CompiledExpr> compiled = compiler_(source.functionDevice, source.functionCode);
	if (compiled)
		running_[&source] = Running{compiled, {}};
	else
		running_.erase(&source);
}

void FunctionSources::evaluate(DataSourceWork& source)
{
	auto found = running_.find(&source);
	if (found == running_.end())
		return;
	Running& running = found->second;
	DataSourceWork* target = &source;
	// The new listener goes in before the old handle is dropped: while a run
	// is under way both wait for it, and only the new one records.
	ListenerHandle next = running.compiled->evaluate(
		[target](const CalcValue& value) { target->addValue(uint32_t(zt::wallSeconds()), value.toNumber()); });
	running.handle = std::move(next);
}
