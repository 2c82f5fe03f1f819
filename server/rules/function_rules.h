// The Functions map of the server: home of the expression language at run
// time. It owns the language (grammar, function table, parse cache,
// contexts), the services its calculations ask and the template variables;
// its rules keep the function table in step with the Function objects, and
// every expression the server holds is parsed again after a change. While it
// runs, it evaluates the server's function probes and holds their compiled
// expressions between runs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "common/maps/rule_maps.h"
#include "server/calc/bus_calc_services.h"
#include "server/calc/calc_language.h"
#include "server/calc/expression_holds.h"
#include "server/labels/template_vars.h"
#include "server/monitor/monitor_hooks.h"

class SrvFunctions : public Functions, public FunctionProbeEvaluator {
public:
	SrvFunctions();
	~SrvFunctions() override;

	// Built-in function -> its id, by name.
	using BuiltinIds = std::map<std::string, uint32_t>;

	// The built-in functions (with the parser self-test) and their objects;
	// those reserveBuiltinIds kept an id for take it.
	void init() override;
	// Built-ins are not stored: each start they take the first free ids,
	// and a default another map makes again first (a default probe whose
	// namesake was renamed) takes one of theirs. Called before any map
	// loads, this takes the ids the built-ins had in the server's last start
	// in this process, those still free, so that a client that read one
	// reads the same function under it after a disable and enable.
	void reserveBuiltinIds(const BuiltinIds& ids);
	// The built-in functions' ids now.
	BuiltinIds builtinIds() const;
	zt::message onLoad(Function* function) override { return onAdd(function, nullptr); }
	// A name another object has: "already have object with such name".
	zt::message onAdd(Function* function, Function* successor) override;
	// Built-ins cannot change; a new name must be free.
	zt::message onSet(Function* savedCopy, Function* function, Function* successor) override;
	// Built-ins cannot be removed.
	zt::message onRemove(Function* function, Function* successor) override;
	void stop() override;

	CalcLanguage& language() { return *language_; }
	BusCalcServices& calcServices() { return *services_; }
	TemplateVars& templateVars();
	// The compiled text for a device and link by id (BADID: none).
	ref<CompiledExpr> compileExpression(uint32_t deviceId, uint32_t linkId, const std::string& text);

	// A function probe's three expressions for the device, while the map runs.
	ref<RefObject> evaluate(const Probe& probe, const Device& device, Done done) override;

	// The server's Functions map among maps; none when it is not there.
	static SrvFunctions* of(const MapServices& maps);

private:
	void withdrawEvaluator();
	bool nameTaken(const Function* function) const;
	void compileFunction(Function* function);
	// A user function's error follows its code's parse after any change.
	void refreshErrors();
	// The id reserveBuiltinIds kept for the built-in of that name; BADID
	// when none.
	uint32_t takeReservedId(const std::string& name);

	std::unique_ptr<BusCalcServices> services_;
	std::unique_ptr<CalcLanguage> language_;
	std::unique_ptr<TemplateVars> vars_;
	// The function probes' compiled expressions, held between their runs.
	ExpressionHolds probeHolds_;
	BuiltinIds reservedIds_;
};
