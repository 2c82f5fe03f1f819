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
	: holdsContext_(holdContext && context), context_(context)
{
	if (holdsContext_)
		context_->retain();
}

Evaluation::~Evaluation()
{
	if (root_)
		root_->detach();
	// The context goes last, after everything that may still point to it.
	running_.reset();
	root_ = nullptr;
	tree_ = nullptr;
	if (holdsContext_)
		context_->release();
}

Evaluation::Running& Evaluation::running()
{
	if (!running_)
		running_ = std::make_unique<Running>();
	return *running_;
}

PausedRun* Evaluation::pausedRun() const { return running_ ? running_->paused.get() : nullptr; }

void Evaluation::releaseRunningWhenIdle()
{
	if (running_ && running_->listeners.empty() && !running_->paused && !running_->spare)
		running_.reset();
}

void Evaluation::bind(ParseNode* root)
{
	if (root_)
		root_->detach();
	root_ = nullptr;
	if (running_)
		running_->paused = nullptr;
	tree_ = root;
	keepsMemory_ = root && treeKeepsMemory(root);
	result_ = CalcValue();
	steadyUntilMs_ = 0;
	const bool waited = running_ && !running_->listeners.empty();
	if (!root)
		result_ = CalcValue::ofText(kParseFailedText);
	if (!waited)
		releaseRunningWhenIdle();
	else if (root)
		startRun();
	else
		deliver();
}

ListenerHandle Evaluation::evaluate(CalcListener listener)
{
	if (!tree_) {
		listener(result_);
		return {};
	}
	Running& run = running();
	const uint32_t id = nextListenerId_++;
	run.listeners.emplace_back(id, std::move(listener));
	ListenerHandle handle(this, id);
	// A paused run delivers to every listener, those come since as well.
	if (run.listeners.size() == 1 && !run.paused)
		startRun();
	return handle;
}

void Evaluation::drop()
{
	if (root_)
		root_->detach();
	root_ = nullptr;
	tree_ = nullptr;
	// A listener may hold the handle of a call into another evaluation of the
	// same context (one function calling another), whose release removes a
	// listener from this list: the list leaves before any goes. The paused
	// run goes first.
	std::unique_ptr<Running> leaving = std::move(running_);
	if (!leaving)
		return;
	if (leaving->spare)
		running().spare = std::move(leaving->spare);
	leaving->paused = nullptr;
	leaving.reset();
}

void Evaluation::removeListener(uint32_t id)
{
	if (!running_)
		return;
	auto& listeners = running_->listeners;
	for (auto it = listeners.begin(); it != listeners.end(); ++it)
		if (it->first == id) {
			listeners.erase(it);
			releaseRunningWhenIdle();
			return;
		}
}

void Evaluation::startRun()
{
	ref<Evaluation> keep(this);
	PausedRun* paused = pausedRun();
	SpareTree* spare = running_ ? running_->spare.get() : nullptr;
	if (!root_ && spare)
		root_ = spare->take(tree_.get(), context_, &result_, !holdsContext_, paused);
	if (!root_)
		root_ = buildStateTree(tree_.get(), context_, &result_, !holdsContext_, paused);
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
	ref<PausedRun> paused(pausedRun());
	if (!paused)
		paused = new PausedRun([this] { startRun(); });
	// A tree that waits for no answer (a calculation that completes later on
	// its own) stays.
	if (handOverWaiters(*root_, *paused) == 0)
		return;
	Running& run = running();
	run.paused = paused;
	ref<CalcState> leaving = std::move(root_);
	leaving->detach();
	if (run.spare)
		run.spare->keep(std::move(leaving));
}

void Evaluation::deliver()
{
	// A listener may drop the last holder of this evaluation, or evaluate
	// it again (starting a new run that overwrites the result).
	ref<Evaluation> keep(this);
	std::vector<std::pair<uint32_t, CalcListener>> waiting;
	// The answers the run waited for are spent; a new run asks anew.
	ref<PausedRun> spent;
	std::shared_ptr<SpareTree> spare;
	if (running_) {
		waiting = std::move(running_->listeners);
		running_->listeners.clear();
		spent = std::move(running_->paused);
		spare = running_->spare;
	}
	CalcValue value = result_;
	// Every node that runs holds itself while it runs, so the tree may go
	// here, under the frames of its last completion.
	if (root_)
		steadyUntilMs_ = root_->steadyUntilMs();
	ref<CalcState> finished;
	if (!keepsMemory_)
		finished = std::move(root_);
	releaseRunningWhenIdle();
	for (auto& listener : waiting)
		listener.second(value);
	if (finished && spare)
		spare->keep(std::move(finished));
}
