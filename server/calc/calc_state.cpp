// Running one node of an evaluation tree, the context of an evaluation, and
// the answers of services that are not there.
#include "server/calc/evaluation.h"
#include "server/calc/parser.h"

const char* const kNoPingServiceText = "ping service not available";

uint32_t CalcServices::linkMasterInterface(const CalcContext&) { return 0; }

std::string CalcServices::deviceProperty(const CalcContext&, const std::string&) { return {}; }

void CalcServices::ping(CalcContext&, const std::vector<CalcValue>&, CalcAnswer answer)
{
	auto failed = CalcValue::ofNumber(-1);
	answer(CalcValue::ofArray({failed, failed, failed, CalcValue::ofText(kNoPingServiceText)}));
}

void CalcServices::talCommand(CalcContext&, const std::vector<CalcValue>&, CalcAnswer answer)
{
	answer(CalcValue::ofText(""));
}

void CalcServices::oid(CalcContext&, const std::vector<CalcValue>&, bool, CalcAnswer answer)
{
	answer(CalcValue::ofText(""));
}

void CalcServices::oidColumn(CalcContext&, const std::vector<CalcValue>&, bool, CalcAnswer answer)
{
	answer(CalcValue::ofArray({}));
}

CalcContext::CalcContext(ref<RefObject> device, ref<RefObject> link, CalcServices* services)
	: device(std::move(device)), link(std::move(link)), services(services)
{
}

CalcContext::~CalcContext()
{
	// Script evaluations may hold each other (one script calling another);
	// stop them all before any goes.
	for (auto& entry : functionEvaluations_)
		entry.second.evaluation->drop();
	functionEvaluations_.clear();
	if (onDestroyed)
		onDestroyed();
}

Evaluation* CalcContext::functionEvaluation(Calc* function, ParseNode* code)
{
	auto& entry = functionEvaluations_[function];
	if (!entry.evaluation) {
		entry.function = function;
		entry.evaluation = new Evaluation(this, false);
		entry.evaluation->bind(code);
	}
	return entry.evaluation.get();
}

CalcState::CalcState(ParseNode* node, CalcContext* context, CalcValue* result)
	: node(node), context(context), result(result)
{
}

ref<CalcState> buildStateTree(ParseNode* node, CalcContext* context, CalcValue* result)
{
	ref<CalcState> state(new CalcState(node, context, result));
	state->params.resize(node->children.size());
	for (size_t i = 0; i < node->children.size(); ++i)
		state->children.push_back(buildStateTree(node->children[i].get(), context, &state->params[i]));
	return state;
}

void CalcState::run(std::function<void()> done)
{
	ref<CalcState> keep(this);
	*result = CalcValue();
	finished = 0;
	completion_ = std::move(done);
	++runNumber_;
	uint64_t thisRun = runNumber_;
	for (auto& child : children) {
		child->run([this] { childFinished(); });
		// A child that completed at once may have ended this run already
		// (the tree dropped, or a new run started by a listener).
		if (!attached_ || runNumber_ != thisRun)
			return;
	}
	if (children.empty())
		node->calc->perform(this);
}

void CalcState::childFinished()
{
	if (++finished == params.size())
		node->calc->perform(this);
}

void CalcState::complete()
{
	if (!attached_)
		return;
	// The completion may start the next run, which replaces completion_.
	auto done = completion_;
	done();
}

void CalcState::detach()
{
	attached_ = false;
	for (auto& child : children)
		child->detach();
}

CalcAnswer answerFor(CalcState* state)
{
	ref<CalcState> caller(state);
	uint64_t run = state->runNumber();
	return [caller, run](CalcValue value) {
		if (!caller->attached() || caller->runNumber() != run)
			return;
		*caller->result = std::move(value);
		caller->complete();
	};
}
