// SpareTree: the state tree of a function's code that an evaluation let go
// of, kept (one, process-wide, per function) for the next evaluation of the
// same code to run in, in place of building its states again. A silent
// device's label builds the trees of its functions twice each time it asks
// the device again, in every device's context: the spare makes that an
// allocation-free reset. Not a cache of values: a spare holds none.
#pragma once

#include <cstddef>

#include "server/calc/calc.h"

class SpareTree {
public:
	SpareTree() = default;
	~SpareTree();
	SpareTree(const SpareTree&) = delete;
	SpareTree& operator=(const SpareTree&) = delete;

	// The kept tree of node, made ready for a new evaluation (result, context,
	// resumed as buildStateTree takes them); none when none is kept or a
	// holder other than this still has part of it (a run that is unwinding).
	ref<CalcState> take(ParseNode* node, CalcContext* context, CalcValue* result, bool inFunction, PausedRun* resumed);
	// Keeps tree, detached, its values and memories dropped, unless a tree
	// is kept already.
	void keep(ref<CalcState> tree);

	// The states of spare trees in the process (not an evaluation's).
	static size_t spareStates();

private:
	ref<CalcState> tree_;
	size_t states_ = 0;
};
