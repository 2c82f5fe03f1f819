/*
 * Keeps two address-to-name tables under one mutex, one for objects and one for references, and
 * writes changes to the debug output. Objects enter by reg and leave by delobj, and liveCount_
 * follows that table's size; references stay once entered.
 */
#include "webtoolkit/core/obj_watch.h"

#include "webtoolkit/core/debug_out.h"

#include <sstream>

namespace ovk {

namespace {

std::string addressText(const void* address)
{
	std::ostringstream text;
	text << address;
	return text.str();
}

// Reads the table without locking, so the caller must hold mutex_, as get and getref do.
std::string describe(const std::map<const void*, std::string>& recorded, const void* address)
{
	auto it = recorded.find(address);
	return it == recorded.end() ? addressText(address) : it->second + " [" + addressText(address) + "]";
}

} // namespace

void ObjWatch::reg(const void* address, const std::string& name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// A repeated address keeps its first name and is not counted again.
	if (!objects_.emplace(address, name).second)
		return;
	++liveCount_;
	debugOut("\t\t\tCREATED OBJECT ", name, " [", address, "]");
}

void ObjWatch::regref(const void* address, const std::string& name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (references_.emplace(address, name).second)
		debugOut("\t\t\t  REGISTERED REFERENCE ", name, " [", address, "]");
}

void ObjWatch::delobj(const void* address)
{
	std::lock_guard<std::mutex> lock(mutex_);
	auto it = objects_.find(address);
	if (it == objects_.end())
		return;
	--liveCount_;
	// Logged before the erase, which would destroy the name.
	debugOut("\t\t\t DELETED OBJECT ", it->second, " [", address, "] left ", liveCount_);
	objects_.erase(it);
}

std::string ObjWatch::get(const void* address) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return describe(objects_, address);
}

std::string ObjWatch::getref(const void* address) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return describe(references_, address);
}

int ObjWatch::liveCount() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return liveCount_;
}

ObjWatch* getInspector()
{
	static ObjWatch* const kInspector = new ObjWatch();
	return kInspector;
}

bool validRefDebugObj(const OVKObject* object)
{
	// Compares the exact class name, so a subclass reporting another name does not match.
	return object && object->getClassName() == "Container";
}

} // namespace ovk
