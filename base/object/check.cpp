/*
 * Builds error and log texts from an object's describe() or from errno.
 */
#include "base/object/check.h"

#include <cstring>

#include "base/object/base_object.h"

std::string objectError(const BaseObject* object, const std::string& reason)
{
	return "ERROR: " + object->describe() + ": " + reason;
}

std::string objectPrefix(const BaseObject* object) { return object->describe() + ": "; }

std::string errnoText()
{
	// Copied first, since building the strings may change errno.
	int e = errno;
	return std::to_string(unsigned(e)) + ":" + std::strerror(e);
}
