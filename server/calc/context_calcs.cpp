// Context, service and script calculations.
#include "server/calc/context_calcs.h"

#include "server/calc/evaluation.h"
#include "server/calc/parser.h"

namespace {

// The listener of a script evaluation, held in the caller's memory so that
// a new run of the caller, or the caller going, stops waiting.
class WaitingScript : public RefObject {
public:
	ListenerHandle handle;
};

}  // namespace

void LinkIndexCalc::perform(CalcState* s)
{
	s->result->kind = CALC_NUMBER;
	s->result->number = s->context->link ? s->context->services->linkMasterInterface(*s->context) : 0;
	s->complete();
}

void DevicePropertyCalc::perform(CalcState* s)
{
	s->result->kind = CALC_TEXT;
	if (s->context->device)
		s->result->text = s->context->services->deviceProperty(*s->context, s->params[0].toText());
	s->complete();
}

ServiceCalc::ServiceCalc(CalcService service)
	: service_(service),
	  maxParams_(service == CalcService::TalCommand ? 1
			  : service == CalcService::Ping        ? 4
													: 5)
{
}

void ServiceCalc::perform(CalcState* s)
{
	ref<CalcState> keep(s);
	CalcServices& services = *s->context->services;
	CalcContext& context = *s->context;
	CalcAnswer answer = answerFor(s);
	switch (service_) {
	case CalcService::Ping:
		return services.ping(context, s->params, answer);
	case CalcService::TalCommand:
		return services.talCommand(context, s->params, answer);
	case CalcService::Oid:
	case CalcService::OidRaw:
		return services.oid(context, s->params, service_ == CalcService::OidRaw, answer);
	case CalcService::OidColumn:
	case CalcService::OidColumnRaw:
		return services.oidColumn(context, s->params, service_ == CalcService::OidColumnRaw, answer);
	}
}

ScriptCalc::ScriptCalc(ref<ParseNode> code) : code_(std::move(code)) {}

void ScriptCalc::perform(CalcState* s)
{
	ref<CalcState> keep(s);
	Evaluation* evaluation = s->context->functionEvaluation(this, code_.get());
	ref<WaitingScript> waiting(new WaitingScript);
	s->memory = waiting;
	CalcAnswer answer = answerFor(s);
	waiting->handle = evaluation->evaluate([answer](const CalcValue& value) { answer(value); });
}
