// The calculation family of the expression language and what it runs on:
// Calc (what computes a parse node), CalcState (one node of one evaluation,
// through which values flow) and CalcContext (the device and link an
// evaluation is for, and the services it may ask). Parsing is in parser.h,
// running a whole tree in evaluation.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/object/refobject.h"
#include "server/calc/calc_value.h"
#include "server/calc/kept_answers.h"

class CalcState;
class CalcContext;
class ParseNode;
class Evaluation;
class PausedRun;

// Computes one parse node. perform() writes the state's result and calls
// the state's completion, at once or later (a calculation that waits for an
// answer from elsewhere). Shared by every tree that uses it: it keeps no
// per-evaluation state of its own (that goes into CalcState::memory).
class Calc : public RefObject {
public:
	virtual void perform(CalcState* state) = 0;
	// The allowed number of parameters, {min, max}.
	virtual std::pair<uint32_t, uint32_t> paramsCount() const = 0;
	// Keeps a memory in its node from one run to the next (a counter's last
	// reading): a tree holding such a node is kept between runs.
	virtual bool keepsMemory() const { return false; }
	// May give another value at the next run for the same parameters (a
	// random number, a rate, an object's property): a value computed with it
	// holds only for the run that computed it.
	virtual bool variesEachRun() const { return false; }
};

// A value that holds until no later time (monotonic milliseconds).
constexpr uint64_t kSteadyForever = UINT64_MAX;

// The answer of a service: called once, now or later, with the value.
using CalcAnswer = std::function<void(CalcValue)>;
// The answer of an SNMP read: the value, whether it is a failure (kept for
// the call's negative cache time), and for a failure the time (monotonic
// milliseconds, 0 for none) until which its device is not asked again: the
// failure is kept at least that long, as asking sooner would only fail again.
using SnmpAnswer = std::function<void(CalcValue, bool failed, uint64_t restsUntilMs)>;
// The outstanding work of a service call (a pending bus request); dropping
// it abandons the call. None when the answer came at once.
using HeldCall = ref<RefObject>;

// What calculations ask of the rest of the server: the objects of the
// context and the services on the bus. Each default answers as a call whose
// service failed, so a server part that is not there yet gives the values of
// a failed call, never an evaluation error.
class CalcServices {
public:
	virtual ~CalcServices() = default;

	// The context link's master interface; 0 without a link.
	virtual uint32_t linkMasterInterface(const CalcContext& context);
	// The Device variable "[Device.<name>]" expanded for the context's
	// device; the empty text without a device.
	virtual std::string deviceProperty(const CalcContext& context, const std::string& name);
	// ping(address[, size[, ttl[, any source]]]): the array [rtt, size, ttl,
	// error text], -1 elements and the error text when it fails.
	virtual HeldCall ping(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer);
	// tal_command(script): the script's output; the empty text on failure.
	virtual HeldCall talCommand(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer);
	// oid(...) / oid_raw(...): the formatted or raw value.
	virtual HeldCall oid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer);
	// oid_column(...) / oid_column_raw(...): the column as an array.
	virtual HeldCall oidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw, SnmpAnswer answer);
};

// The error text of a ping whose service is not reachable.
extern const char* const kNoPingServiceText;
// The error text of an SNMP read nobody can answer.
extern const char* const kNoSnmpText;

class DelayedCalc;

// A question a context has in flight, whose answer only that context can
// take: the context abandons it when it goes. Its outstanding work holds its
// answer callback, which holds the question until an answer comes; a peer
// that went never answers, and without this the two would keep each other.
class ContextQuestion : public RefObject {
public:
	virtual void abandon() = 0;
};

// What finds contexts by their device and link: told when one goes.
class ContextIndex {
public:
	virtual void contextGone(CalcContext& context) = 0;

protected:
	~ContextIndex() = default;
};

// The device and link an evaluation is for (either may be none), and the
// services its calculations ask. Device and link are held by identity only.
class CalcContext : public RefObject {
public:
	CalcContext(ref<RefObject> device, ref<RefObject> link, CalcServices* services);
	~CalcContext() override;

	const ref<RefObject> device;
	const ref<RefObject> link;
	CalcServices* const services;

	// A number no other context of the process had.
	uint64_t serial() const { return serial_; }

	// The evaluation of a user function's code in this context, one per
	// calculation, made on first use; its diff and rate memories belong to
	// this context. Evaluations of calculations that went are dropped here
	// and by forgetGoneFunctions.
	Evaluation* functionEvaluation(const DelayedCalc& function, ParseNode* code);
	void forgetGoneFunctions();
	size_t functionEvaluationCount() const { return asking_ ? asking_->functions.size() : 0; }

	// The kept answer of calc for params while its time runs (monotonic
	// clock); none otherwise. steadyUntilMs, when given, receives until when
	// the answer holds.
	const CalcValue* findAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params,
		uint64_t* steadyUntilMs = nullptr);
	// Keeps value forMs; it holds until steadyUntilMs (monotonic), at least
	// as long as it is kept.
	void keepAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
		uint64_t forMs, uint64_t steadyUntilMs = 0);
	// Keeps value forMs for the other calls of the round under way, at most
	// until the context stops asking (its last function evaluation and
	// question are done): a silent device's label round leaves a dozen
	// answers of the functions under it, which would stay until its next
	// round, minutes later. False, keeping nothing, when it asks nothing.
	bool keepRoundAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
		uint64_t forMs, uint64_t steadyUntilMs);
	// The answers kept for their time (not those of the round under way).
	size_t answerCount() const { return answers_.size(); }
	// Forgets the function's evaluation when nothing waits for it and its
	// code keeps no memory between runs: the next call makes it anew, so an
	// idle context holds no evaluation of each function it ever called.
	void releaseFunctionEvaluation(const DelayedCalc& function);

	// Kept answers the sweeps of expired ones looked at, in the process (for
	// tests).
	static uint64_t sweptAnswers();

	// Told when the context goes, so that it drops the context; none when
	// nothing finds it.
	ContextIndex* index = nullptr;

	// A question in flight for this context, until it is answered or goes;
	// those still here when the context goes are abandoned.
	void addQuestion(ContextQuestion* question) { asking().questions.push_back(question); }
	void removeQuestion(ContextQuestion* question);
	size_t questionCount() const { return asking_ ? asking_->questions.size() : 0; }

private:
	struct FunctionEvaluation {
		const DelayedCalc* function;
		std::weak_ptr<const void> functionLife;  // the calc's; its address names it only while alive
		ref<Evaluation> evaluation;
	};

	// What the context holds while it asks: a round makes a dozen function
	// evaluations and questions, and a context between rounds none, so it
	// holds no room for them either (a drawn device's context is one of
	// thousands).
	struct Asking {
		std::vector<FunctionEvaluation> functions;
		std::vector<ContextQuestion*> questions;
		KeptAnswers roundAnswers;
	};
	Asking& asking();
	// Lets go of the Asking once it holds nothing.
	void releaseAskingWhenIdle();
	std::vector<FunctionEvaluation>::iterator findFunction(const DelayedCalc& function);

	uint64_t serial_;
	std::unique_ptr<Asking> asking_;
	KeptAnswers answers_;
};

// One node of one evaluation tree. Children write into params; the node's
// result goes to the parent's params element (or the evaluation's result).
class CalcState : public RefObject {
public:
	CalcState(ParseNode* node, CalcContext* context, CalcValue* result);
	~CalcState() override;

	// Clears the result, runs the children and then the node's calc; done
	// is called once when the node's result is ready.
	void run(std::function<void()> done);
	// Called by the calc when the result is written; a result past the value
	// bounds (calc_value.h) becomes the text of the bound it passes.
	void complete();

	// Marks the whole tree as abandoned: answers that arrive later for it
	// are dropped. Called when the evaluation lets go of the tree.
	void detach();
	bool attached() const { return attached_; }
	// This node (not its children) takes answers again: a detached tree kept
	// for another evaluation (spare_tree.h) starts its next run.
	void reattach() { attached_ = true; }
	// Counts runs of this node, so a late answer knows its run is over.
	uint64_t runNumber() const { return runNumber_; }
	// The result holds until ms at the latest (monotonic): a calculation
	// that answers from a kept value or a service says so before complete.
	void steadyUntil(uint64_t ms) { steadyUntilMs_ = ms < steadyUntilMs_ ? ms : steadyUntilMs_; }
	// Until when the last completed result holds: the earliest of its own
	// and its children's, now for a calculation that varies each run.
	uint64_t steadyUntilMs() const { return steadyUntilMs_; }

	// States that evaluations hold (spare trees not counted) and runs started
	// in the process (for tests and the server's counters).
	static size_t liveStates();
	static uint64_t runsStarted();
	// States built in the process (for tests and benchmarks).
	static uint64_t statesBuilt();

	ref<ParseNode> node;
	// Kept alive by the evaluation that owns the tree; not held here, since
	// the context in turn holds the evaluations of script functions.
	CalcContext* context;
	// The node belongs to the code of a user function, not to an expression
	// of a label, probe or data source.
	bool inFunction = false;
	CalcValue* result;
	std::vector<CalcValue> params;
	// The run this tree starts again after it waited without its states: the
	// answers that came meanwhile, which its calls take at once. None on a
	// run's first start; the evaluation holds it while the tree is attached.
	PausedRun* resumed = nullptr;
	// State that survives from one run of this node to the next.
	ref<RefObject> memory;
	std::vector<ref<CalcState>> children;
	uint32_t finished = 0;

private:
	void childFinished();

	std::function<void()> completion_;
	bool attached_ = true;
	uint64_t runNumber_ = 0;
	uint64_t steadyUntilMs_ = kSteadyForever;
};

// Builds the state tree of a parse node whose root writes into result.
ref<CalcState> buildStateTree(ParseNode* node, CalcContext* context, CalcValue* result, bool inFunction = false,
	PausedRun* resumed = nullptr);
// Whether a node of the tree keeps a memory between runs.
bool treeKeepsMemory(const ParseNode* node);
