/*
 * Looks up and stores what peers remember between renders, keyed by component address, and
 * forwards the context's calls to the store it was given or, without one, to its own map.
 */
#include "webtoolkit/engine/render_context.h"

#include "webtoolkit/core/component.h"

namespace ovk {

OVKObject* RenderStateMap::getRenderState(const Component* component) const
{
	auto it = states_.find(component);
	return it == states_.end() ? nullptr : it->second.get();
}

void RenderStateMap::setRenderState(const Component* component, OVKObject* state)
{
	// Null is not stored, so a look-up gives null both for a cleared component and for one never
	// set.
	if (state)
		states_[component] = state;
	else
		states_.erase(component);
}

RenderContext::RenderContext(ServerMessage* message, RenderStateStore* states, OVKObject* connection)
	: message_(message), connection_(connection), states_(states)
{
}

OVKObject* RenderContext::getRenderState(const Component* component) const
{
	return getRenderStates().getRenderState(component);
}

void RenderContext::setRenderState(const Component* component, OVKObject* state)
{
	getRenderStates().setRenderState(component, state);
}

std::string getElementID(const Component* component)
{
	return component ? "c_" + component->getRenderID() : std::string();
}

}  // namespace ovk
