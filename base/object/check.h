// The error texts about objects, beside the internal check (WDX_ASSERT) that
// object code uses with them.
#pragma once

#include <cerrno>
#include <string>

#include "platform/bedrock/check.h"

class BaseObject;

// "ERROR: <description>: <reason>"
std::string objectError(const BaseObject* object, const std::string& reason);
// "<description>: ", the start of a log line about one object.
std::string objectPrefix(const BaseObject* object);
// The current errno as "<number>:<message>".
std::string errnoText();
