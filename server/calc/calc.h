// The calculation family of the expression language and what it runs on:
// Calc (what computes a parse node), CalcState (one node of one evaluation,
// through which values flow) and CalcContext (the device and link an
// evaluation is for, and the services it may ask). Parsing is in parser.h,
// running a whole tree in evaluation.h.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object/refobject.h"
#include "server/calc/calc_value.h"

class CalcState;
class CalcContext;
class ParseNode;
class Evaluation;

// Computes one parse node. perform() writes the state's result and calls
// the state's completion, at once or later (a calculation that waits for an
// answer from elsewhere). Shared by every tree that uses it: it keeps no
// per-evaluation state of its own (that goes into CalcState::memory).
class Calc : public RefObject {
public:
	virtual void perform(CalcState* state) = 0;
	// The allowed number of parameters, {min, max}.
	virtual std::pair<uint32_t, uint32_t> paramsCount() const = 0;
};

// The answer of a service: called once, now or later, with the value.
using CalcAnswer = std::function<void(CalcValue)>;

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
	virtual void ping(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer);
	// tal_command(script): the script's output; the empty text on failure.
	virtual void talCommand(CalcContext& context, const std::vector<CalcValue>& params, CalcAnswer answer);
	// oid(...) / oid_raw(...): the formatted or raw value; the empty text on
	// failure.
	virtual void oid(CalcContext& context, const std::vector<CalcValue>& params, bool raw, CalcAnswer answer);
	// oid_column(...) / oid_column_raw(...): the column as an array; the
	// empty array on failure.
	virtual void oidColumn(CalcContext& context, const std::vector<CalcValue>& params, bool raw, CalcAnswer answer);
};

// The error text of a ping whose service is not reachable.
extern const char* const kNoPingServiceText;

// The device and link an evaluation is for (either may be none), and the
// services its calculations ask. Device and link are held by identity only.
class CalcContext : public RefObject {
public:
	CalcContext(ref<RefObject> device, ref<RefObject> link, CalcServices* services);
	~CalcContext() override;

	const ref<RefObject> device;
	const ref<RefObject> link;
	CalcServices* const services;

	// The evaluation of a script function's code in this context, one per
	// calculation, made on first use; its diff and rate memories belong to
	// this context.
	Evaluation* functionEvaluation(Calc* function, ParseNode* code);

	// Called when the context goes (the index that holds it drops it then).
	std::function<void()> onDestroyed;

private:
	struct FunctionEvaluation {
		ref<Calc> function;  // held so that its address names it while it is here
		ref<Evaluation> evaluation;
	};
	std::map<Calc*, FunctionEvaluation> functionEvaluations_;
};

// One node of one evaluation tree. Children write into params; the node's
// result goes to the parent's params element (or the evaluation's result).
class CalcState : public RefObject {
public:
	CalcState(ParseNode* node, CalcContext* context, CalcValue* result);

	// Clears the result, runs the children and then the node's calc; done
	// is called once when the node's result is ready.
	void run(std::function<void()> done);
	// Called by the calc when the result is written.
	void complete();

	// Marks the whole tree as abandoned: answers that arrive later for it
	// are dropped. Called when the evaluation lets go of the tree.
	void detach();
	bool attached() const { return attached_; }
	// Counts runs of this node, so a late answer knows its run is over.
	uint64_t runNumber() const { return runNumber_; }

	ref<ParseNode> node;
	// Kept alive by the evaluation that owns the tree; not held here, since
	// the context in turn holds the evaluations of script functions.
	CalcContext* context;
	CalcValue* result;
	std::vector<CalcValue> params;
	// State that survives from one run of this node to the next.
	ref<RefObject> memory;
	std::vector<ref<CalcState>> children;
	uint32_t finished = 0;

private:
	void childFinished();

	std::function<void()> completion_;
	bool attached_ = true;
	uint64_t runNumber_ = 0;
};

// Builds the state tree of a parse node whose root writes into result.
ref<CalcState> buildStateTree(ParseNode* node, CalcContext* context, CalcValue* result);

// Delivers a value that arrives later to the run that asked for it, unless
// that run is over (a new run started, the tree was dropped).
CalcAnswer answerFor(CalcState* state);
