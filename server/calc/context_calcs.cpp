// Link and device property calculations.
#include "server/calc/context_calcs.h"

void LinkIndexCalc::perform(CalcState* s)
{
	// Without a link the answer is the number 0.
	s->result->kind = CALC_NUMBER;
	s->result->number = s->context->link ? s->context->services->linkMasterInterface(*s->context) : 0;
	s->complete();
}

void DevicePropertyCalc::perform(CalcState* s)
{
	// Set before the device check, so a run without a device still answers as text.
	s->result->kind = CALC_TEXT;
	if (s->context->device)
		s->result->text = s->context->services->deviceProperty(*s->context, s->params[0].toText());
	s->complete();
}
