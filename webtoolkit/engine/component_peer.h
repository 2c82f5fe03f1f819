// The stateless rendering peer of a component class: it turns components into
// XHTML and directives of the server message, and the browser's reports about
// them back into input. One instance serves every session.
#pragma once

#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/server_update_manager.h"

#include <set>

namespace ovk {

class ClientInput;
class PartialUpdateManager;

class ComponentPeer : public OVKObject {
public:
	using Replaced = std::set<Component*>;

	std::string getClassName() const override { return "ComponentPeer"; }

	// Id of the browser element that holds the child's element.
	virtual std::string getContainerID(Component* child) = 0;
	// Adds the component's element under `targetId`.
	virtual void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) = 0;
	// Appends the component's XHTML to `parent`.
	virtual void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) = 0;
	// Turns an "action" element into the pending action.
	virtual void processAction(ClientInput* input, Component* component, XMLNode* actionElement) = 0;
	// Renders the recorded update of its parent, piece by piece or anew;
	// a component rendered anew is put into `replaced`.
	virtual void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) = 0;
	// What the browser must do when the component's element goes away.
	virtual void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) = 0;
	// Turns a "property" element into component input.
	virtual void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* propertyElement) = 0;
	virtual void renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component, const std::string&)
	{
		renderHtml(context, update, parent, component);
	}
	virtual void renderSetFocus(RenderContext*, Component*) {}
	// The peer's partial update table, or null.
	virtual PartialUpdateManager* getPartialUpdateManager() const { return nullptr; }
};

}  // namespace ovk
