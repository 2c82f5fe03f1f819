// A user function (a Function object with code): runs its code in the
// caller's device and link context, one evaluation per context, and keeps
// the answer 5 s there. Asked by a label, probe or data source (not by
// another function), a code with nothing that varies from run to run keeps
// its answer as long as everything it read holds, up to 10 minutes. The
// evaluation goes once it delivers unless its code keeps counter memories.
// Each new parse of the code makes a new FunctionCalc; the old one's
// per-context evaluations go with it.
#pragma once

#include <memory>

#include "server/calc/delayed_calc.h"

class SpareTree;

class ParseNode;

class FunctionCalc : public DelayedCalc {
public:
	// code none: the code did not parse, calls answer "parse failed".
	explicit FunctionCalc(ref<ParseNode> code);
	std::pair<uint32_t, uint32_t> paramsCount() const override { return {0, 0}; }
	ParseNode* code() const { return code_.get(); }
	// The code of a calculation entered before its code was parsed (scripts
	// that call one another enter the table together, and every function
	// does at an edit of the table); only before any call.
	void setCode(ref<ParseNode> code) { code_ = std::move(code); }

protected:
	void start(Request& request) override;

private:
	ref<ParseNode> code_;
	// Its code's state tree between evaluations, for any context's next.
	std::shared_ptr<SpareTree> spare_;
};
