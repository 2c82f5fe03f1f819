// FunctionSources: the expression engine behind function data sources. Each
// source's code is compiled for its functionDevice and no link, so it shares
// evaluations, caches and rate memories with every other user of the same
// text for that device; each evaluation records the value's number at the
// wall-clock time it arrives.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "server/calc/calc_language.h"
#include "server/datasource/data_sources.h"

class FunctionSources : public SourceEvaluator {
public:
	// The compiled code for a device id (BADID: none); a null result leaves
	// the source without evaluations (no expression engine yet).
	using Compiler = std::function<ref<CompiledExpr>(uint32_t deviceId, const std::string& code)>;

	explicit FunctionSources(Compiler compiler) : compiler_(std::move(compiler)) {}

	void compile(DataSourceWork& source) override;
	// An evaluation still running is joined, not started again, so a slow
	// one records one value.
	void evaluate(DataSourceWork& source) override;
	void drop(DataSourceWork& source) override { running_.erase(&source); }

	size_t compiledSources() const { return running_.size(); }

private:
	struct Running {
		ref<CompiledExpr> compiled;
		ListenerHandle handle;
	};
	Compiler compiler_;
	std::map<DataSourceWork*, Running> running_;
};
