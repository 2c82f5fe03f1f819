/*
 * Turns the recorded component changes into calls on the peers, either as one full refresh of the
 * window or component by component. For each component, removed parts are disposed first, then its
 * peer renders the update, and what the peer reports as drawn whole is remembered so that updates
 * further down are not rendered a second time.
 */
#include "webtoolkit/engine/update_renderer.h"

#include "webtoolkit/core/panes.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/window_peers.h"

namespace ovk {

namespace {

// The render state is cleared even for a component without a peer, and only after the peer has had
// its chance to dispose.
void disposeComponents(RenderContext* context, ServerComponentUpdate* update,
	const ServerComponentUpdate::Components& components)
{
	for (const Reference<Component>& component : components) {
		if (ComponentPeer* peer = peerOf(component.get()))
			peer->renderDispose(context, update, component.get());
		context->setRenderState(component.get(), nullptr);
	}
}

// Deepest first; the children the update adds were never drawn.
void disposeReplacedDescendants(RenderContext* context, ServerComponentUpdate* update, Component* component)
{
	std::vector<Reference<Component>> children;
	component->getVisibleComponents(children);
	for (const Reference<Component>& child : children) {
		if (component == update->getParent() && update->hasAddedChild(child.get()))
			continue;
		disposeReplacedDescendants(context, update, child.get());
		if (ComponentPeer* peer = peerOf(child.get()))
			peer->renderDispose(context, update, child.get());
	}
}

// The component itself counts, as does any ancestor.
bool isSelfOrBelowAny(const Component* component, const ComponentPeer::Replaced& replaced)
{
	for (const Component* c = component; c; c = c->getParent())
		if (replaced.count(const_cast<Component*>(c)))
			return true;
	return false;
}

} // namespace

// True only when a full refresh was rendered; false for partial updates and for a null context.
bool renderRecordedUpdates(RenderContext* context, ServerUpdateRecorder& record, Window* window)
{
	if (!context)
		return false;
	if (ServerComponentUpdate* refresh = record.getFullRefreshUpdate()) {
		disposeComponents(context, refresh, refresh->getRemovedDescendants());
		static_cast<WindowPeer*>(peerfactory::getWindowPeer())->renderRefresh(context, refresh, window);
		return true;
	}
	std::vector<Reference<Component>> ordered;
	record.getOrderedComponents(ordered);
	ComponentPeer::Replaced drawnWhole;
	for (const Reference<Component>& component : ordered) {
		ServerComponentUpdate* update = record.getUpdateFor(component.get());
		// Comes before the skip below, so removed components are disposed even if their parent was
		// already redrawn with an ancestor.
		disposeComponents(context, update, update->getRemovedChildren());
		disposeComponents(context, update, update->getRemovedDescendants());
		// Works only if an ancestor comes before its descendants in the ordered list.
		if (isSelfOrBelowAny(component.get(), drawnWhole))
			continue;
		ComponentPeer* peer = peerOf(component.get());
		if (!peer)
			continue;
		Component* parent = component->getParent();
		ComponentPeer* parentPeer = peerOf(parent);
		std::string targetId = parentPeer ? parentPeer->getContainerID(component.get()) : "";
		// A fresh set for each component, so the descendants are disposed against the update that
		// replaced them.
		ComponentPeer::Replaced replaced;
		peer->renderUpdate(context, update, targetId, replaced);
		for (Component* whole : replaced) {
			disposeReplacedDescendants(context, update, whole);
			drawnWhole.insert(whole);
		}
	}
	return false;
}

} // namespace ovk
