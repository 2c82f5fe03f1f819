// Running an evaluation and delivering its result.
#include "server/calc/evaluation.h"

#include "server/calc/delayed_calc.h"
#include "server/calc/parser.h"
#include "server/calc/paused_run.h"
#include "server/calc/spare_tree.h"

const char* const kParseFailedText = "parse failed";

ListenerHandle::ListenerHandle(Evaluation* evaluation, uint32_t id) : evaluation_(evaluation), id_(id) {}

ListenerHandle::ListenerHandle(ListenerHandle&& other) noexcept
	: evaluation_(std::move(other.evaluation_)), id_(std::exchange(other.id_, 0))
{
}

ListenerHandle& ListenerHandle::operator=(ListenerHandle&& other) noexcept
{
	if (this != &other) {
		if (evaluation_)
			evaluation_->removeListener(id_);
		evaluation_ = std::move(other.evaluation_);
		id_ = std::exchange(other.id_, 0);
	}
	return *this;
}

ListenerHandle::~ListenerHandle()
{
	if (evaluation_)
		evaluation_->removeListener(id_);
}

Evaluation::Evaluation(CalcContext* context, bool holdContext)
	: heldContext_(holdContext ? context : nullptr), context_(context)
{
}

Evaluation::~Evaluation()
{
	if (root_)
		root_->detach();
}

void Evaluation::bind(ParseNode* root)
{
	if (root_)
		root_->detach();
	root_ = nullptr;
	paused_ = nullptr;
	tree_ = root;
	keepsMemory_ = root && treeKeepsMemory(root);
	result_ = CalcValue();
	steadyUntilMs_ = 0;
	if (root) {
		if (!listeners_.empty())
			startRun();
		return;
	}
	result_ = CalcValue::ofText(kParseFailedText);
	if (!listeners_.empty())
		deliver();
}

ListenerHandle Evaluation::evaluate(CalcListener listener)
{
	if (!tree_) {
		listener(result_);
		return {};
	}
	const uint32_t id = nextListenerId_++;
	listeners_.emplace_back(id, std::move(listener));
	ListenerHandle handle(this, id);
	// A paused run delivers to every listener, those come since as well.
	if (listeners_.size() == 1 && !paused_)
		startRun();
	return handle;
}

void Evaluation::drop()
{
	if (root_)
		root_->detach();
	root_ = nullptr;
	paused_ = nullptr;
	tree_ = nullptr;
	// A listener may hold the handle of a call into another evaluation of the
	// same context (one function calling another), whose release removes a
	// listener from this list: the list is emptied before any goes.
	std::vector<std::pair<uint32_t, CalcListener>> leaving;
	leaving.swap(listeners_);
	leaving.clear();
}

void Evaluation::removeListener(uint32_t id)
{
	for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
		if (it->first == id) {
			listeners_.erase(it);
			return;
		}
}

void Evaluation::startRun()
{
	ref<Evaluation> keep(this);
	if (!root_ && spare_)
		root_ = spare_->take(tree_.get(), context_, &result_, !heldContext_, paused_.get());
	if (!root_)
		root_ = buildStateTree(tree_.get(), context_, &result_, !heldContext_, paused_.get());
	ref<CalcState> root = root_;
	root->run([this] { deliver(); });
	// A delivered run let go of its tree, unless it keeps memories; a tree
	// still here that keeps none waits for an answer.
	if (root_ == root && !keepsMemory_)
		pause();
}

namespace {

size_t handOverWaiters(CalcState& state, PausedRun& paused)
{
	size_t handed = DelayedCalc::handOver(state, paused) ? 1 : 0;
	for (const ref<CalcState>& child : state.children)
		handed += handOverWaiters(*child, paused);
	return handed;
}

}  // namespace

void Evaluation::pause()
{
	ref<PausedRun> paused = paused_ ? paused_ : ref<PausedRun>(new PausedRun([this] { startRun(); }));
	// A tree that waits for no answer (a calculation that completes later on
	// its own) stays.
	if (handOverWaiters(*root_, *paused) == 0)
		return;
	paused_ = paused;
	ref<CalcState> leaving = std::move(root_);
	leaving->detach();
	if (spare_)
		spare_->keep(std::move(leaving));
}

void Evaluation::deliver()
{
	// A listener may drop the last holder of this evaluation, or evaluate
	// it again (starting a new run that overwrites the result).
	ref<Evaluation> keep(this);
	auto waiting = std::move(listeners_);
	listeners_.clear();
	CalcValue value = result_;
	// Every node that runs holds itself while it runs, so the tree may go
	// here, under the frames of its last completion.
	if (root_)
		steadyUntilMs_ = root_->steadyUntilMs();
	ref<CalcState> finished;
	if (!keepsMemory_)
		finished = std::move(root_);
	// The answers the run waited for are spent; a new run asks anew.
	ref<PausedRun> spent = std::move(paused_);
	std::shared_ptr<SpareTree> spare = spare_;
	for (auto& listener : waiting)
		listener.second(value);
	if (finished && spare)
		spare->keep(std::move(finished));
}
