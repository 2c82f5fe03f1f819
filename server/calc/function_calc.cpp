// Running a user function's code in the caller's context.
#include "server/calc/function_calc.h"

#include "server/calc/evaluation.h"
#include "server/calc/parser.h"

namespace {

constexpr uint32_t kAnswerSeconds = 5;

// The listener of the code's evaluation, held by the request.
class WaitingCode : public RefObject {
public:
	ListenerHandle handle;
};

}  // namespace

FunctionCalc::FunctionCalc(ref<ParseNode> code) : code_(std::move(code)) {}

void FunctionCalc::start(Request& request)
{
	Evaluation* evaluation = request.context->functionEvaluation(*this, code_.get());
	ref<WaitingCode> waiting(new WaitingCode);
	waiting->handle = evaluation->evaluate(answerKeptFor(request, kAnswerSeconds));
	holdWork(request, waiting);
}
