// The server's debug output: object and map dumps for the settings' debug
// command, the scope tracer and the stopwatch. Password fields never appear
// in a dump: a set one shows as "***".
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

class AMap;
class BaseObject;

// "NULL" for none; else the indentation, the type name and ":", then for each
// field whose text differs from the type's prototype: a line break, the
// indentation + 2 and "name=text". No line break at the end.
void dumpObject(std::ostream& out, const BaseObject* object);
// "<map prefix>objs(<count>):" and a line break, then each object's dump
// indented by 2 more and followed by a line break, in map order.
void dumpMap(std::ostream& out, const AMap& map);

// Traces a scope on standard output: "->name" on entry, "<-name" on exit,
// each after (indentation + 4) blanks; scopes inside are indented 4 more.
class ScopeTrace {
public:
	explicit ScopeTrace(std::string name);
	~ScopeTrace();
	ScopeTrace(const ScopeTrace&) = delete;
	ScopeTrace& operator=(const ScopeTrace&) = delete;

private:
	std::string name_;
};

// Measures from construction; print writes "<name>: <seconds>" to standard output.
class Stopwatch {
public:
	explicit Stopwatch(std::string name);
	// Seconds since construction on the monotonic clock.
	double seconds() const;
	void print() const;

private:
	std::string name_;
	uint64_t startMs_;  // monotonic
};
