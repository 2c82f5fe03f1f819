// Which user functions parse trees call, and what an edit of the function
// table changed through them: a function whose code calls an edited one (at
// any depth) gives other answers too, and so does every text calling it. A
// function that reaches itself can never answer (user functions take no
// arguments, so nothing ends the calls).
#pragma once

#include <map>
#include <set>
#include <string>

class ParseNode;

using FunctionNames = std::set<std::string>;
// Each function's name -> the user functions its code calls directly.
using FunctionCalls = std::map<std::string, FunctionNames>;

// Adds the names of the user functions (script calculations) that the tree
// calls directly; none for no tree.
void addCalledFunctions(const ParseNode* root, FunctionNames& names);
// The edited names and every function whose code calls one of them, at any
// depth.
FunctionNames changedFunctions(const FunctionCalls& calls, const FunctionNames& edited);
// The functions whose code reaches themselves.
FunctionNames recursiveFunctions(const FunctionCalls& calls);
