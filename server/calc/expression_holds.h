// ExpressionHolds: keeps compiled expressions alive for a while after their
// last use. A user that evaluates a text now and then (a function probe)
// would otherwise let its compiled form go after each run, and with it the
// evaluation, the answers kept in its context and the memories of its diff
// and rate nodes, so every run would start from no reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "platform/courier/runner.h"
#include "server/calc/calc_language.h"

class ExpressionHolds {
public:
	// Holds expr for ms from now; holding it again starts the time anew.
	void hold(const ref<CompiledExpr>& expr, uint32_t ms);
	// Lets go of everything held.
	void clear() { holds_.clear(); }
	size_t size() const { return holds_.size(); }

private:
	struct Hold {
		ref<CompiledExpr> expr;
		std::unique_ptr<zt::Timer> expiry;
	};
	std::map<const CompiledExpr*, Hold> holds_;
};
