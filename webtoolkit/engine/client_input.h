// What the browser reported in the current client message, as the rendering
// side needs it: peers store input here, and the server record asks it so
// that a value the browser sent is not echoed back. The request side's client
// update manager implements it.
#pragma once

#include "webtoolkit/core/object.h"

namespace ovk {

class Component;

class ClientInput {
public:
	virtual ~ClientInput() = default;
	// The first value of a property in one message stays.
	virtual void setComponentProperty(Component* component, int property, OVKObject* value) = 0;
	// Replaces an earlier pending action.
	virtual void setComponentAction(Component* component, int action, OVKObject* value) = 0;
	virtual bool hasComponentInput(Component* component, int property) const = 0;
	// Null when the component has no input under the property.
	virtual OVKObject* getComponentInput(Component* component, int property) const = 0;
	virtual OVKObject* getApplicationInput(int property) const = 0;
};

}  // namespace ovk
