// Immediate calculations and constants.
#include "server/calc/basic_calcs.h"

#include "platform/bedrock/check.h"

ImmediateCalc::ImmediateCalc(CalcNative native, CalcValueKind resultType, uint32_t min, int32_t max)
	: native_(native), resultType_(resultType), min_(min), max_(max < 0 ? min : static_cast<uint32_t>(max))
{
}

void ImmediateCalc::perform(CalcState* s)
{
	// The parser's count check keeps parsed expressions inside the bounds.
	auto paramsCount = this->paramsCount();
	WDX_ASSERT(s->params.size() >= paramsCount.first && s->params.size() <= paramsCount.second);
	// Joining parameters that are together past the bounds would build the
	// large value before it is refused.
	if (const char* over = calcValuesOverBound(s->params)) {
		*s->result = CalcValue::ofText(over);
		s->complete();
		return;
	}
	s->result->kind = resultType_;
	native_(*s->result, s->params);
	s->complete();
}

void RandomCalc::perform(CalcState* s)
{
	constexpr uint32_t kLargest = 2147483647u;
	*s->result = CalcValue::ofNumber(std::uniform_int_distribution<uint32_t>(0, kLargest)(engine_) / double(kLargest));
	s->complete();
}

void NumberCalc::perform(CalcState* s)
{
	*s->result = CalcValue::ofNumber(value_);
	s->complete();
}

void StringCalc::perform(CalcState* s)
{
	*s->result = CalcValue::ofText(value_);
	s->complete();
}
