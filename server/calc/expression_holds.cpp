// Holding compiled expressions on a timer.
#include "server/calc/expression_holds.h"

#include <chrono>

void ExpressionHolds::hold(const ref<CompiledExpr>& expr, uint32_t ms)
{
	Hold& held = holds_[expr.get()];
	if (!held.expiry) {
		held.expr = expr;
		const CompiledExpr* key = expr.get();
		// The entry goes from inside its own timer's callback, which the
		// timer allows.
		held.expiry = std::make_unique<zt::Timer>([this, key] { holds_.erase(key); });
	}
	held.expiry->start(std::chrono::milliseconds(ms));
}
