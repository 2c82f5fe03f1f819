// Walking parse trees for the user functions they call.
#include "server/calc/function_calls.h"

#include <vector>

#include "server/calc/function_calc.h"
#include "server/calc/parser.h"

void addCalledFunctions(const ParseNode* root, FunctionNames& names)
{
	if (!root)
		return;
	// A call's node carries the function's name.
	if (dynamic_cast<const FunctionCalc*>(root->calc.get()))
		names.insert(root->text);
	for (const ref<ParseNode>& child : root->children)
		addCalledFunctions(child.get(), names);
}

FunctionNames changedFunctions(const FunctionCalls& calls, const FunctionNames& edited)
{
	FunctionNames changed = edited;
	// Passes repeat until one adds nothing. With a calling b, b calling c and c edited, the first
	// pass meets a too early and adds only b, the second adds a, the third ends the loop. A name
	// enters once, so circles of calls end too.
	for (bool grew = true; grew;) {
		grew = false;
		for (const auto& [name, called] : calls) {
			if (changed.count(name))
				continue;
			for (const std::string& callee : called)
				if (changed.count(callee)) {
					changed.insert(name);
					grew = true;
					break;
				}
		}
	}
	return changed;
}

namespace {

// Whether name's code reaches name again through the calls.
bool reachesItself(const FunctionCalls& calls, const std::string& name)
{
	FunctionNames seen;
	// The pointers refer to name or into the sets of calls, which stay unchanged during the walk.
	std::vector<const std::string*> next{&name};
	while (!next.empty()) {
		auto found = calls.find(*next.back());
		next.pop_back();
		if (found == calls.end())
			continue;
		for (const std::string& callee : found->second) {
			if (callee == name)
				return true;
			// Each callee is queued once, so a circle that does not pass through name cannot keep
			// the search going.
			if (seen.insert(callee).second)
				next.push_back(&callee);
		}
	}
	return false;
}

}  // namespace

FunctionNames recursiveFunctions(const FunctionCalls& calls)
{
	FunctionNames recursive;
	for (const auto& entry : calls)
		if (reachesItself(calls, entry.first))
			recursive.insert(entry.first);
	return recursive;
}
