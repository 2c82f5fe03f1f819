// A debugging aid applications can call to follow the life of objects: it
// records created objects and registered references by address and counts
// those still alive. Safe to call from several request threads.
#pragma once

#include "webtoolkit/core/object.h"

#include <map>
#include <mutex>

namespace ovk {

class ObjWatch {
public:
	// An address already recorded is ignored.
	void reg(const void* address, const std::string& name);
	void regref(const void* address, const std::string& name);
	// An unknown address is ignored.
	void delobj(const void* address);
	// "name [address]" when recorded, else the address alone.
	std::string get(const void* address) const;
	std::string getref(const void* address) const;
	int liveCount() const;

private:
	mutable std::mutex mutex_;
	std::map<const void*, std::string> objects_;
	std::map<const void*, std::string> references_; // never removed
	int liveCount_ = 0;
};

// The process-wide tracker, made on first use and never destroyed.
ObjWatch* getInspector();

// Whether the object is a session container.
bool validRefDebugObj(const OVKObject* object);

} // namespace ovk
