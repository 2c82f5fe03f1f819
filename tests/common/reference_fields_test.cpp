// Every object id field of the schema, single or a list, is known to the
// request checks: either checked against the type it names, or named on
// purpose as one that names objects of any type. A new id field that is
// neither would take an object of any type from a client unnoticed.
#include <gtest/gtest.h>

#include <string>

#include "base/object/interface.h"
#include "base/object/values.h"
#include "base/schema/common.h"
#include "common/msgmap/request_checks.h"

namespace {

bool endsWith(const std::string& text, const std::string& end)
{
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An id field by its type code, or a list of numbers named as ids.
bool looksLikeAnIdField(const ObjectProperty& p)
{
	return p.type == PROP_ID || (p.kind == MsgKind::U32Array && endsWith(p.name, "IDs"));
}

TEST(ReferenceFields, EveryIdFieldIsCheckedOrGenericOnPurpose)
{
	Common common;
	size_t checked = 0;
	for (const auto& type : ObjectBase::current()->all()) {
		for (const auto& p : type->properties()) {
			// A field inherited is the registering type's to answer for.
			if (p->owner != type.get() || !looksLikeAnIdField(*p))
				continue;
			SCOPED_TRACE(type->name() + "." + p->name);
			ReferenceKind kind = referenceKind(*p);
			EXPECT_NE(kind, ReferenceKind::NotAnId) << "neither checked nor named as generic";
			checked += kind == ReferenceKind::OneType || kind == ReferenceKind::ByKind;
		}
	}
	EXPECT_GT(checked, 40u);
}

}  // namespace
