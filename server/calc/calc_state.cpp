// Running one node of an evaluation tree, the context of an evaluation, and
// the answers of services that are not there.
#include "server/calc/evaluation.h"
#include "server/calc/parser.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/courier/clock.h"
#include "server/calc/delayed_calc.h"
#include "server/calc/spare_tree.h"

const char* const kNoPingServiceText = "ping service not available";
const char* const kNoSnmpText = "snmp not available";

uint32_t CalcServices::linkMasterInterface(const CalcContext&) { return 0; }

std::string CalcServices::deviceProperty(const CalcContext&, const std::string&) { return {}; }

HeldCall CalcServices::ping(CalcContext&, const std::vector<CalcValue>&, CalcAnswer answer)
{
	auto failed = CalcValue::ofNumber(-1);
	answer(CalcValue::ofArray({failed, failed, failed, CalcValue::ofText(kNoPingServiceText)}));
	return {};
}

HeldCall CalcServices::talCommand(CalcContext&, const std::vector<CalcValue>&, CalcAnswer answer)
{
	answer(CalcValue::ofText(""));
	return {};
}

HeldCall CalcServices::oid(CalcContext&, const std::vector<CalcValue>&, bool, SnmpAnswer answer)
{
	answer(CalcValue::ofText(kNoSnmpText), true, 0);
	return {};
}

HeldCall CalcServices::oidColumn(CalcContext&, const std::vector<CalcValue>&, bool, SnmpAnswer answer)
{
	answer(CalcValue::ofArray({}), true, 0);
	return {};
}

namespace {

uint64_t nextContextSerial = 1;
// Expired answers are swept out at most this often (monotonic ms).
constexpr uint64_t kSweepEveryMs = 10000;
size_t liveStateCount = 0;
uint64_t statesBuiltCount = 0;
uint64_t runsStartedCount = 0;

}  // namespace

CalcContext::CalcContext(ref<RefObject> device, ref<RefObject> link, CalcServices* services)
	: device(std::move(device)), link(std::move(link)), services(services), serial_(nextContextSerial++)
{
}

CalcContext::~CalcContext()
{
	// The context's own from here: a question that settles meanwhile finds
	// none to leave. Each is held, so that one settling cannot go before it
	// is abandoned (which changes nothing for a settled one).
	if (std::unique_ptr<Asking> asking = std::move(asking_)) {
		std::vector<ref<ContextQuestion>> leaving(asking->questions.begin(), asking->questions.end());
		// Function evaluations may hold each other (one function calling
		// another); stop them all before any goes.
		for (auto& entry : asking->functions)
			entry.evaluation->drop();
		asking->functions.clear();
		// Nothing is left to take their answers.
		for (auto& question : leaving)
			question->abandon();
	}
	if (index)
		index->contextGone(*this);
}

CalcContext::Asking& CalcContext::asking()
{
	if (!asking_)
		asking_ = std::make_unique<Asking>();
	return *asking_;
}

void CalcContext::releaseAskingWhenIdle()
{
	if (asking_ && asking_->functions.empty() && asking_->questions.empty())
		asking_.reset();
}

void CalcContext::removeQuestion(ContextQuestion* question)
{
	if (!asking_)
		return;
	auto& questions = asking_->questions;
	questions.erase(std::remove(questions.begin(), questions.end(), question), questions.end());
	releaseAskingWhenIdle();
}

std::vector<CalcContext::FunctionEvaluation>::iterator CalcContext::findFunction(const DelayedCalc& function)
{
	auto& functions = asking().functions;
	return std::find_if(functions.begin(), functions.end(),
		[&function](const FunctionEvaluation& entry) { return entry.function == &function; });
}

Evaluation* CalcContext::functionEvaluation(const DelayedCalc& function, ParseNode* code)
{
	auto found = findFunction(function);
	if (found != asking_->functions.end() && !found->functionLife.expired())
		return found->evaluation.get();
	forgetGoneFunctions();
	found = findFunction(function);
	if (found == asking_->functions.end())
		found = asking_->functions.insert(found, FunctionEvaluation{&function, {}, {}});
	found->functionLife = function.life();
	found->evaluation = new Evaluation(this, false);
	found->evaluation->bind(code);
	return found->evaluation.get();
}

void CalcContext::forgetGoneFunctions()
{
	// Answers of the calculations that went are swept at the next look-up.
	answers_.sweepSoon();
	// What an evaluation lets go of may settle the last question and so
	// take the Asking with it.
	for (size_t i = 0; asking_ && i < asking_->functions.size();) {
		auto& functions = asking_->functions;
		if (functions[i].functionLife.expired()) {
			ref<Evaluation> gone = std::move(functions[i].evaluation);
			functions.erase(functions.begin() + std::ptrdiff_t(i));
			gone->drop();
		} else {
			++i;
		}
	}
	releaseAskingWhenIdle();
}

const CalcValue* CalcContext::findAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params,
	uint64_t* steadyUntilMs)
{
	uint64_t now = zt::clock().monotonicMs();
	answers_.sweep(now, kSweepEveryMs);
	AnswerKey* key = calc.answerKeys().find(packedValueList(params));
	if (!key)
		return nullptr;
	if (asking_)
		if (const CalcValue* kept = asking_->roundAnswers.find(*key, now, steadyUntilMs))
			return kept;
	return answers_.find(*key, now, steadyUntilMs);
}

void CalcContext::keepAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
	uint64_t forMs, uint64_t steadyUntilMs)
{
	uint64_t expires = zt::clock().monotonicMs() + forMs;
	answers_.keep(calc.answerKeys().intern(packedValueList(params)), value, expires, steadyUntilMs);
}

bool CalcContext::keepRoundAnswer(const DelayedCalc& calc, const std::vector<CalcValue>& params, const CalcValue& value,
	uint64_t forMs, uint64_t steadyUntilMs)
{
	if (!asking_)
		return false;
	uint64_t expires = zt::clock().monotonicMs() + forMs;
	asking_->roundAnswers.keep(calc.answerKeys().intern(packedValueList(params)), value, expires, steadyUntilMs);
	return true;
}

void CalcContext::releaseFunctionEvaluation(const DelayedCalc& function)
{
	if (!asking_)
		return;
	auto found = findFunction(function);
	if (found == asking_->functions.end() || !found->evaluation->idleWithoutMemory())
		return;
	ref<Evaluation> leaving = std::move(found->evaluation);
	asking_->functions.erase(found);
	releaseAskingWhenIdle();
}

CalcState::CalcState(ParseNode* node, CalcContext* context, CalcValue* result)
	: node(node), context(context), result(result)
{
	++liveStateCount;
	++statesBuiltCount;
}

CalcState::~CalcState() { --liveStateCount; }

size_t CalcState::liveStates() { return liveStateCount - SpareTree::spareStates(); }

uint64_t CalcContext::sweptAnswers() { return KeptAnswers::swept(); }

uint64_t CalcState::runsStarted() { return runsStartedCount; }

uint64_t CalcState::statesBuilt() { return statesBuiltCount; }

bool treeKeepsMemory(const ParseNode* node)
{
	if (node->calc && node->calc->keepsMemory())
		return true;
	return std::any_of(node->children.begin(), node->children.end(),
		[](const ref<ParseNode>& child) { return treeKeepsMemory(child.get()); });
}

ref<CalcState> buildStateTree(ParseNode* node, CalcContext* context, CalcValue* result, bool inFunction,
	PausedRun* resumed)
{
	ref<CalcState> state(new CalcState(node, context, result));
	state->inFunction = inFunction;
	state->resumed = resumed;
	state->params.resize(node->children.size());
	state->children.reserve(node->children.size());
	for (size_t i = 0; i < node->children.size(); ++i)
		state->children.push_back(
			buildStateTree(node->children[i].get(), context, &state->params[i], inFunction, resumed));
	return state;
}

void CalcState::run(std::function<void()> done)
{
	ref<CalcState> keep(this);
	*result = CalcValue();
	finished = 0;
	completion_ = std::move(done);
	steadyUntilMs_ = kSteadyForever;
	++runNumber_;
	++runsStartedCount;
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
	// Whatever computed it (a function, an SNMP walk, a router script), no
	// value leaves a node past the bounds.
	boundCalcValue(*result);
	if (node->calc->variesEachRun())
		steadyUntilMs_ = 0;
	for (const ref<CalcState>& child : children)
		steadyUntil(child->steadyUntilMs_);
	// The completion may start the next run, which replaces completion_.
	auto done = completion_;
	done();
}

void CalcState::detach()
{
	attached_ = false;
	resumed = nullptr;
	for (auto& child : children)
		child->detach();
}
