// Object and map dumps, the scope tracer and the stopwatch.
#include "server/diagnostics/diagnostics.h"

#include "base/object/check.h"
#include "base/object/interface.h"
#include "common/msgmap/amap.h"
#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"

namespace {

// Blanks in force, shared by the dumps and ScopeTrace, so a dump made inside a traced scope is
// indented with it. Whoever raises it must lower it by the same step.
int indentation = 0;

constexpr int kDumpStep = 2;
constexpr int kScopeStep = 4;

// A negative count would turn into a huge size_t, so it counts as 0.
std::string blanks(int count) { return std::string(size_t(count > 0 ? count : 0), ' '); }

}  // namespace

void dumpObject(std::ostream& out, const BaseObject* object)
{
	if (!object) {
		out << "NULL";
		return;
	}
	const ObjectInterface* type = object->getInterface();
	out << blanks(indentation) << (type ? type->name() : std::string("?")) << ":";
	if (!type)
		return;
	const BaseObject* prototype = type->prototype();
	indentation += kDumpStep;
	for (const auto& field : type->properties()) {
		// Compared unmasked, so that a set password is seen to differ from the prototype's.
		// Without a prototype every field is written.
		std::string text = field->text(object);
		if (prototype && text == field->text(prototype))
			continue;
		// A secret's value is never written out, only that it is set.
		out << "\n" << blanks(indentation) << field->name << "=" << zt::escapeLogText(field->text(object, true));
	}
	indentation -= kDumpStep;
}

void dumpMap(std::ostream& out, const AMap& map)
{
	out << objectPrefix(&map) << "objs(" << map.size() << "):"
		<< "\n";
	indentation += kDumpStep;
	for (const BaseObject* o = map.next(nullptr); o; o = map.next(o)) {
		dumpObject(out, o);
		out << "\n";
	}
	indentation -= kDumpStep;
}

ScopeTrace::ScopeTrace(std::string name) : name_(std::move(name))
{
	zt::logDebug({}, blanks(indentation + kScopeStep) + "->" + name_);
	indentation += kScopeStep;
}

ScopeTrace::~ScopeTrace()
{
	// Lowered before logging, so the exit line gets the same blanks as the entry line: 4 for an
	// outermost scope, 8 for one directly inside it.
	indentation -= kScopeStep;
	zt::logDebug({}, blanks(indentation + kScopeStep) + "<-" + name_);
}

Stopwatch::Stopwatch(std::string name) : name_(std::move(name)), startMs_(zt::clock().monotonicMs()) {}

double Stopwatch::seconds() const { return double(zt::clock().monotonicMs() - startMs_) / 1000.0; }

void Stopwatch::print() const { zt::logInfo({}, name_ + ": " + std::to_string(seconds())); }
