// The Functions map: built-in objects, the rules of user functions, and the
// language's access to the server's objects.
#include "server/rules/function_rules.h"

#include "server/calc/function_probe.h"

#include "base/object/registry.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/errors.h"

namespace {

constexpr const char* kNameTakenText = "already have object with such name";
constexpr const char* kBuiltinChangeText = "cannot change builtin";
constexpr const char* kBuiltinRemoveText = "cannot remove builtin";

// BADID means "none" to the callers and is answered without a lookup. An unknown id or a missing
// map gives null as well, so compileExpression then compiles without that object.
BaseObject* objectInUnlessBadId(const MapServices& maps, TypeIndex type, uint32_t id)
{
	if (id == BADID)
		return nullptr;
	AMsgMap* map = maps.findMap(typeInterface(type)->number());
	return map ? map->find(id) : nullptr;
}

}  // namespace

// The language keeps a pointer to the services, so services_ must be declared before language_ in
// the class: members are built in that order and destroyed in reverse, which lets the language go
// first.
SrvFunctions::SrvFunctions()
	: services_(std::make_unique<BusCalcServices>(nullptr)), language_(std::make_unique<CalcLanguage>(services_.get()))
{
}

SrvFunctions::~SrvFunctions() { withdrawEvaluator(); }

// The map is its services' function probe evaluator from its start to its
// stop; a lone map (no catalogue's services) is no server's.
void SrvFunctions::withdrawEvaluator()
{
	// Clears the entry only when it is this map's own, so another evaluator stays registered. That
	// also makes the second call, from the destructor after stop(), harmless.
	if (services().functions == this)
		services().functions = nullptr;
}

TemplateVars& SrvFunctions::templateVars()
{
	// Made on first use, and again if asked for after stop() has reset it. The clock function
	// captures the services pointer and not this map.
	if (!vars_) {
		const MapServices* maps = &services();
		vars_ = std::make_unique<TemplateVars>(*maps, [maps] { return configLocalSeconds(*maps); });
	}
	return *vars_;
}

SrvFunctions* SrvFunctions::of(const MapServices& maps)
{
	return dynamic_cast<SrvFunctions*>(maps.findMap(typeInterface(TypeIndex::Function)->number()));
}

ref<CompiledExpr> SrvFunctions::compileExpression(uint32_t deviceId, uint32_t linkId, const std::string& text)
{
	return language_->compile(objectInUnlessBadId(services(), TypeIndex::Device, deviceId),
		objectInUnlessBadId(services(), TypeIndex::Link, linkId), text);
}

void SrvFunctions::init()
{
	BusCalcServices::Objects objects;
	// A property is read through the template variables: the name "Name" is expanded as
	// "[Device.Name]". The object passed in must be a BaseObject, because the cast does not check
	// it.
	objects.deviceProperty = [this](const RefObject& device, const std::string& name) {
		return expandObjectVars(templateVars().device, "[Device." + name + "]",
			static_cast<const BaseObject*>(&device));
	};
	services_->setObjects(std::move(objects));
	language_->createBuiltins();
	if (&services() != &standaloneMapServices())
		services().functions = this;
	// The built-ins must exist before this loop, which makes one object for each native function.
	// Objects that get no reserved id go to add() with BADID.
	for (const NativeFunction& native : language_->natives()) {
		ref<Function> function(new Function);
		function->name = native.name;
		function->builtin = true;
		function->descr = native.description;
		function->minArguments = native.calc->paramsCount().first;
		function->maxArguments = native.calc->paramsCount().second;
		function->id = takeReservedId(function->name);
		add(function.get());
	}
	// Functions written in the language bring their code instead of a native calculation, so the
	// description and argument counts keep the values of a new Function.
	for (const ScriptFunction& script : scriptFunctions()) {
		ref<Function> function(new Function);
		function->name = script.name;
		function->builtin = true;
		function->code = script.code;
		function->id = takeReservedId(function->name);
		add(function.get());
	}
	// A built-in of the last start that is no longer made gives its id back.
	for (const auto& [name, id] : reservedIds_)
		allocator().free(id);
	reservedIds_.clear();
}

void SrvFunctions::reserveBuiltinIds(const BuiltinIds& ids)
{
	// An id that is already in use cannot be allocated and is left out; its function then starts
	// without a reserved id.
	for (const auto& [name, id] : ids)
		if (allocator().allocate(id))
			reservedIds_[name] = id;
}

uint32_t SrvFunctions::takeReservedId(const std::string& name)
{
	auto it = reservedIds_.find(name);
	if (it == reservedIds_.end())
		return BADID;
	uint32_t id = it->second;
	// The entry has to go once its id is handed out, or the clean-up at the end of init() would
	// free an id that a function now uses.
	reservedIds_.erase(it);
	return id;
}

SrvFunctions::BuiltinIds SrvFunctions::builtinIds() const
{
	BuiltinIds ids;
	for (BaseObject* o = next(nullptr); o; o = next(o))
		if (static_cast<Function*>(o)->builtin)
			ids[o->name] = o->id;
	return ids;
}

void SrvFunctions::stop()
{
	// The evaluator is withdrawn first, so that the services no longer offer this map while its
	// held expressions and variables are dropped.
	withdrawEvaluator();
	probeHolds_.clear();
	vars_.reset();
}

ref<RefObject> SrvFunctions::evaluate(const Probe& probe, const Device& device, Done done)
{
	FunctionProbeTexts texts{probe.functionAvailable, probe.functionError, probe.functionValue};
	// The evaluation reads the device; it does not change it.
	return evaluateFunctionProbe(*language_, &probeHolds_, const_cast<Device*>(&device), texts,
		[done = std::move(done)](const std::string& problem, bool ok, double value) {
			// The evaluation reports the problem text first, while Outcome starts with the success
			// flag, so the order changes here.
			done(Outcome{ok, problem, value});
		});
}

bool SrvFunctions::nameTaken(const Function* function) const
{
	BaseObject* other = findByName(function->name, function->id);
	return other && other != function;
}

void SrvFunctions::compileFunction(Function* function)
{
	// Code that does not parse is still defined and the object accepted; the fault shows in the
	// function's error field.
	language_->defineFunction(function->name, function->code);
	function->error = language_->functionError(function->name);
}

// A change to one function can break or mend others: if f calls g, removing g can give f an error
// and adding g again can clear it. Only functions whose text differs are announced.
void SrvFunctions::refreshErrors()
{
	for (BaseObject* o = next(nullptr); o; o = next(o)) {
		auto* function = static_cast<Function*>(o);
		if (function->builtin)
			continue;
		std::string error = language_->functionError(function->name);
		if (error != function->error) {
			function->error = error;
			objectChanged(function, false);
		}
	}
}

zt::message SrvFunctions::onAdd(Function* function, Function*)
{
	// The language's table is asked as well as the map, and before compileFunction, which would
	// itself put the name there.
	if (nameTaken(function) || language_->hasFunction(function->name))
		return zt::failedMsg(kNameTakenText);
	compileFunction(function);
	refreshErrors();
	return accept();
}

zt::message SrvFunctions::onSet(Function* savedCopy, Function* function, Function*)
{
	// The saved copy is what counts, because the new object's flag may come from the request.
	// Marking a user function as built-in is refused too.
	if (savedCopy->builtin || function->builtin != savedCopy->builtin)
		return zt::failedMsg(kBuiltinChangeText);
	// The function's present name is already in the language's table, so that check applies to a
	// new name only; otherwise an edit of the code alone would be refused.
	if (nameTaken(function) || (function->name != savedCopy->name && language_->hasFunction(function->name)))
		return zt::failedMsg(kNameTakenText);
	// On a rename from f to g, f leaves the table before g is defined. refreshErrors then updates
	// the functions that still call f.
	if (function->name != savedCopy->name)
		language_->undefineFunction(savedCopy->name);
	compileFunction(function);
	refreshErrors();
	return accept();
}

zt::message SrvFunctions::onRemove(Function* function, Function*)
{
	if (function->builtin)
		return zt::failedMsg(kBuiltinRemoveText);
	language_->undefineFunction(function->name);
	refreshErrors();
	return accept();
}
