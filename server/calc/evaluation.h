// Evaluation: the state tree of one parse tree in one context, its result,
// and the one-shot listeners waiting for the next result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "server/calc/calc.h"

class SpareTree;

using CalcListener = std::function<void(const CalcValue&)>;

// Keeps a listener waiting; dropping it before delivery removes the listener.
class ListenerHandle {
public:
	ListenerHandle() = default;
	ListenerHandle(Evaluation* evaluation, uint32_t id);
	ListenerHandle(ListenerHandle&& other) noexcept;
	ListenerHandle& operator=(ListenerHandle&& other) noexcept;
	~ListenerHandle();

private:
	ref<Evaluation> evaluation_;
	uint32_t id_ = 0;
};

// The text every evaluation of an expression that does not parse delivers.
extern const char* const kParseFailedText;

class Evaluation : public RefObject {
public:
	// An evaluation that the context itself keeps (a script function's)
	// does not hold the context, which would keep both alive for ever; its
	// states are marked as a function's.
	Evaluation(CalcContext* context, bool holdContext = true);
	~Evaluation() override;

	// Replaces the state tree by one for root (the memories of diff and rate
	// nodes start over); none makes the result "parse failed". Waiting
	// listeners get a new run at once (or the "parse failed" result).
	void bind(ParseNode* root);
	// Calls listener once with the next result: at once without a tree,
	// else when the run completes. The first listener starts a run; later
	// ones wait for the same run.
	[[nodiscard]] ListenerHandle evaluate(CalcListener listener);
	// Lets go of the tree and the waiting listeners, delivering nothing.
	void drop();
	// Runs start in spare's tree when it keeps one, and trees the
	// evaluation lets go of are kept there.
	void shareSpareTree(std::shared_ptr<SpareTree> spare) { running().spare = std::move(spare); }

	CalcContext* context() const { return context_; }
	const CalcValue& result() const { return result_; }
	// Until when the last delivered result holds (monotonic ms; 0 before any).
	uint64_t steadyUntilMs() const { return steadyUntilMs_; }
	// Nothing waits for a result and no node keeps a memory between runs.
	bool idleWithoutMemory() const { return (!running_ || running_->listeners.empty()) && !keepsMemory_; }
	// Whether a state tree is built (during a run, or kept for its memories).
	bool holdsTree() const { return bool(root_); }
	// Whether a run waits for services without its state tree.
	bool paused() const { return running_ && running_->paused; }

private:
	friend class ListenerHandle;
	void removeListener(uint32_t id);
	void startRun();
	// The run waits: its tree goes, and the answers it waits for go to a
	// paused run, which starts it again once they came.
	void pause();
	void deliver();

	// First, so that they take the room the reference count leaves: every
	// drawn device's label holds an evaluation.
	uint32_t nextListenerId_ : 30 = 1;  // ids need only tell apart the few waiting at once
	uint32_t keepsMemory_ : 1 = 0;
	// Whether the evaluation holds a reference to its context (retained by
	// hand, so that the holding takes a bit rather than a word).
	uint32_t holdsContext_ : 1 = 0;
	CalcContext* context_;
	ref<ParseNode> tree_;
	// The states of a run, built when it starts. A tree whose nodes keep no
	// memory goes when its run delivers or waits for an answer: an
	// evaluation between runs holds its result only, and one that waits the
	// answers its run took, however large its expression.
	ref<CalcState> root_;
	uint64_t steadyUntilMs_ = 0;
	CalcValue result_;

	// What the evaluation holds while it runs, or while a function's shares
	// its spare trees: an evaluation between runs (each bracket of a drawn
	// device's label, thousands of them) holds none of it.
	struct Running {
		std::vector<std::pair<uint32_t, CalcListener>> listeners;
		// A run that waits without its tree; none otherwise.
		ref<PausedRun> paused;
		std::shared_ptr<SpareTree> spare;
	};
	Running& running();
	// Lets go of the Running once it holds nothing.
	void releaseRunningWhenIdle();
	PausedRun* pausedRun() const;
	std::unique_ptr<Running> running_;
};
