// Keeping a function's state tree for its next evaluation.
#include "server/calc/spare_tree.h"

namespace {

size_t spareStateCount = 0;

// Whether nothing but the tree itself (and the spare, for the root) holds
// any of its states.
bool heldByTreeOnly(const CalcState& state)
{
	if (state.refCount() != 1)
		return false;
	for (const ref<CalcState>& child : state.children)
		if (!heldByTreeOnly(*child))
			return false;
	return true;
}

// Drops the memories (a call's waiter) of the states, and their values too
// when nothing but the tree holds them; the count of states.
size_t emptied(CalcState& state, bool valuesToo)
{
	state.memory = nullptr;
	if (valuesToo)
		for (CalcValue& param : state.params)
			param = CalcValue();
	size_t states = 1;
	for (const ref<CalcState>& child : state.children)
		states += emptied(*child, valuesToo);
	return states;
}

void readied(CalcState& state, CalcContext* context, bool inFunction, PausedRun* resumed)
{
	state.context = context;
	state.inFunction = inFunction;
	state.resumed = resumed;
	state.memory = nullptr;
	state.finished = 0;
	state.reattach();
	for (const ref<CalcState>& child : state.children)
		readied(*child, context, inFunction, resumed);
}

}  // namespace

SpareTree::~SpareTree() { spareStateCount -= states_; }

size_t SpareTree::spareStates() { return spareStateCount; }

ref<CalcState> SpareTree::take(ParseNode* node, CalcContext* context, CalcValue* result, bool inFunction,
	PausedRun* resumed)
{
	if (!tree_)
		return {};
	ref<CalcState> tree = std::move(tree_);
	spareStateCount -= states_;
	states_ = 0;
	// A run may still unwind through a tree its evaluation let go of; such a
	// tree goes once it has, and the evaluation builds its own.
	if (tree->node.get() != node || !heldByTreeOnly(*tree))
		return {};
	readied(*tree, context, inFunction, resumed);
	tree->result = result;
	return tree;
}

void SpareTree::keep(ref<CalcState> tree)
{
	if (tree_ || !tree)
		return;
	tree->detach();
	// Kept from a run that unwinds, the values stay: a frame may read them.
	const bool onlyHolder = tree->refCount() == 1 && heldByTreeOnly(*tree);
	states_ = emptied(*tree, onlyHolder);
	spareStateCount += states_;
	tree_ = std::move(tree);
}
