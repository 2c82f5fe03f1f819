/*
 * Answers each message of the browser's client engine with one XML reply. service parses the
 * request, lets renderInit or renderUpdate fill a ServerMessage, gives it the next transaction id
 * and writes it out. An update runs in a fixed order: check the transaction id, queue the
 * browser's input, let the container apply it, render what changed on the server, then purge the
 * recorded changes. The helpers share the Session pieces and the render context; rendering itself
 * is left to the component peers, and the helpers here decide which peer is called and what must
 * be disposed.
 */
#include "webtoolkit/engine/synchronize_service.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/property_names.h"
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/container.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/server_message.h"
#include "webtoolkit/engine/window_peers.h"
#include "webtoolkit/engine/xml_text.h"
#include "webtoolkit/engine/xml_tree.h"

#include <functional>
#include <optional>

namespace ovk {

namespace {

using Replaced = ComponentPeer::Replaced;

// An attribute of the first reply whose value holds a character the XML must
// escape: the client engine reads it back to learn that its parser decodes
// attribute values.
constexpr const char* kEscapeCheckAttribute = "xml-attr-test";
constexpr const char* kEscapeCheckValue = "x&y";

// What one reply needs of the session; any piece may be missing.
struct Session {
	Reference<Container> container;
	Reference<Application> application;
	ServerUpdateRecorder* server = nullptr;
};

// Takes a snapshot: an application created later does not show up in it, which is why renderInit
// calls this again after starting the container.
Session sessionOf(Connection& connection)
{
	Session s;
	s.container = connection.getContainer();
	if (s.container) {
		s.application = s.container->getApplication();
		s.server = s.container->getServerUpdateManager();
	}
	return s;
}

// The reply's render context, reading the quirks the browser reported to
// this session.
Reference<RenderContext> newRenderContext(ServerMessage* message, Session& s, Connection& connection)
{
	Reference<RenderContext> context = new RenderContext(message, s.container.get(), &connection);
	if (s.container)
		context->setClientProperties(s.container->getClientProperties());
	return context;
}

// The component itself counts too, so one that was already replaced is found as well as anything
// below it.
bool isAncestor(const std::set<Component*>& set, Component* component)
{
	for (Component* c = component; c; c = c->getParent())
		if (set.count(c))
			return true;
	return false;
}

// Tells the browser to let go of components that left the tree and forgets their render states.
// The peer goes first, while the state is still there to be read; the state is dropped even when
// the component has no peer.
void disposeComponents(RenderContext* context, ServerComponentUpdate* update, Container& container,
	const ServerComponentUpdate::Components& list)
{
	for (const Reference<Component>& component : list) {
		if (ComponentPeer* peer = peerOf(component.get()))
			peer->renderDispose(context, update, component.get());
		container.removeRenderState(component.get());
	}
}

// Disposes what lay below a component that was drawn anew, deepest first. The component itself is
// left out, since the peer that replaced it has dealt with it.
void disposeReplacedDescendants(RenderContext* context, ServerComponentUpdate* update, Component* component)
{
	if (!component || !update)
		return;
	std::vector<Reference<Component>> children;
	component->getVisibleComponents(children);
	for (const Reference<Component>& child : children) {
		// Children added by this very update were not in the browser before, so there is nothing
		// of them to dispose.
		if (component == update->getParent() && update->hasAddedChild(child.get()))
			continue;
		disposeReplacedDescendants(context, update, child.get());
		if (ComponentPeer* peer = peerOf(child.get()))
			peer->renderDispose(context, update, child.get());
	}
}

void renderWindow(RenderContext* context, ServerComponentUpdate* update, Window* window)
{
	if (auto* peer = dynamic_cast<WindowPeer*>(peerfactory::getWindowPeer()))
		peer->renderRefresh(context, update, window);
}

void setRootLayoutDirection(ServerMessage& message, Application& application)
{
	Reference<LayoutDirection> direction = application.getLayoutDirection();
	message.setRootLayoutDirection(direction.get());
}

// Renders the recorded changes, either as one redraw of the window or component by component. In
// the second case a component below one that was redrawn is skipped, because the redraw already
// showed its present state.
void processServerUpdates(RenderContext* context, Session& s)
{
	if (!s.container || !s.application || !s.server)
		return;
	// The window redraw covers all single updates, so they are not walked through. Only the
	// removed descendants need a word of their own, as the redrawn tree no longer contains them.
	if (s.server->isFullRefreshRequired()) {
		ServerComponentUpdate* update = s.server->getFullRefreshUpdate();
		if (!update->getRemovedDescendants().empty())
			disposeComponents(context, update, *s.container, update->getRemovedDescendants());
		renderWindow(context, update, s.application->getDefaultWindow());
		setRootLayoutDirection(*context->getServerMessage(), *s.application);
		return;
	}
	std::vector<Reference<Component>> ordered;
	s.server->getOrderedComponents(ordered);
	std::set<Component*> fullyReplaced;
	for (const Reference<Component>& component : ordered) {
		ServerComponentUpdate* update = s.server->getUpdateFor(component.get());
		if (!update)
			continue;
		// Disposal comes before the ancestor check on purpose. If a pane was redrawn and a label
		// was removed from a column inside it, the column's own update is skipped below, but the
		// label must still be disposed.
		disposeComponents(context, update, *s.container, update->getRemovedChildren());
		disposeComponents(context, update, *s.container, update->getRemovedDescendants());
		if (isAncestor(fullyReplaced, component.get()))
			continue;
		// A class without a peer of its own has nothing to render.
		ComponentPeer* peer = peerOf(component.get());
		if (!peer)
			continue;
		// Stays empty for a component without a parent or whose parent has no peer.
		std::string targetId;
		if (Component* parent = component->getParent())
			if (ComponentPeer* parentPeer = peerOf(parent))
				targetId = parentPeer->getContainerID(component.get());
		Replaced replaced;
		peer->renderUpdate(context, update, targetId, replaced);
		// Peers report here what they drew whole. The entries only affect components later in the
		// list, so they are added before the loop moves on.
		for (Component* c : replaced) {
			disposeReplacedDescendants(context, update, c);
			fullyReplaced.insert(c);
		}
	}
}

// Without queued tasks the interval is -1 in place of a time.
void setAsyncMonitorInterval(ServerMessage& message, Application& application)
{
	message.setAsyncMonitorInterval(application.hasQueuedTasks() ? application.getCallbackInterval() : -1);
}

// The first reply sends whatever component has the focus. Later replies send it only if the server
// recorded a focus change, so an ordinary update does not pull the focus away from where the user
// put it.
void setFocus(RenderContext* context, Session& s, bool initial)
{
	Reference<Component> focus;
	if (initial) {
		focus = s.application->getFocusedComponent();
	} else if (s.server) {
		if (PropertyUpdate* update = s.server->getApplicationPropertyUpdate(prop::FOCUSED_COMPONENT))
			focus = dynamic_cast<Component*>(update->getNewValue());
	}
	if (focus)
		if (ComponentPeer* peer = peerOf(focus.get()))
			peer->renderSetFocus(context, focus.get());
}

// An empty id is sent when no modal context is open, so that a former one is cleared.
void setModalContextRootId(ServerMessage& message, Application& application)
{
	Reference<Component> root = application.getModalContextRoot();
	message.setModalContextRootId(root ? getElementID(root.get()) : std::string());
}

void processQueuedCommands(RenderContext* context, Session& s, Connection& connection)
{
	if (!s.server)
		return;
	for (const Reference<Command>& command : s.server->getCommands())
		peerfactory::getBrowserCommandPeer()->render(context, command.get(), &connection);
}

// The closing steps of every reply that rendered the tree.
void finishReply(RenderContext* context, Session& s, Connection& connection, bool initial)
{
	// The callers make sure that the container and the application exist; they are used here
	// without a check.
	ServerMessage& message = *context->getServerMessage();
	setAsyncMonitorInterval(message, *s.application);
	setFocus(context, s, initial);
	setModalContextRootId(message, *s.application);
	if (initial)
		setRootLayoutDirection(message, *s.application);
	processQueuedCommands(context, s, connection);
	// Must stay last: the focus change and the queued commands above are read from the records
	// that this drops.
	s.container->purgeUpdates();
}

// Queues the focus the browser reports as client input. Texts shorter than three characters are
// not taken as an id and leave the focus as it was.
void processClientFocusedComponent(Session& s, XMLNode* root)
{
	std::string focus = root->getAttr("focus");
	ClientUpdateManager* input = s.container->getClientUpdateManager();
	if (focus.size() < 3 || !input)
		return;
	Reference<Component> component = s.container->getComponentByID(focus);
	input->setApplicationProperty(prop::FOCUSED_COMPONENT, component.get());
}

// Sends the delay and result messages as they stand, for a page that has just been initialized;
// later replies send them through processContainerUpdates when they are listed as changed.
void renderFormattedMsgUpdates(ServerMessage* message, Container* container)
{
	if (!container)
		return;
	if (DelayMessage* delay = container->getDelayMessage())
		delay->renderUpdate(message);
	if (ResultMessage* result = container->getResultMessage())
		result->renderUpdate(message);
}

// Sends the settings of the container that changed since the last purge. Unlike the component
// changes, these have their own manager, which is purged here and not by finishReply.
void processContainerUpdates(ServerMessage* message, Container* container)
{
	if (!message || !container)
		return;
	ContainerUpdateManager* updates = container->getContainerUpdateManager();
	for (int kind : updates->getUpdatedPropertyNames()) {
		if (kind == ContainerUpdateManager::DELAY_MESSAGE && container->getDelayMessage())
			container->getDelayMessage()->renderUpdate(message);
		else if (kind == ContainerUpdateManager::CLIENT_CONFIGURATION)
			renderClientConfigUpdate(message, container->getClientConfig());
		else if (kind == ContainerUpdateManager::RESULT_MESSAGE && container->getResultMessage())
			container->getResultMessage()->renderUpdate(message);
	}
	// The result text is handed over on each call, with code 0 and an empty text as the starting
	// values if the manager fills in nothing.
	unsigned resultCode = 0;
	std::string resultText;
	updates->getResultMessage(&resultCode, &resultText);
	ResultMessage::renderResultText(message, resultCode, resultText);
	renderPostForm(message, container->getPostForm());
	updates->purge();
}

// Runs fill at once on the new store element, so the lambdas below may hold plain pointers.
void renderStore(ServerMessage* message, const char* processor, const std::function<void(XMLNode*)>& fill)
{
	if (!message)
		return;
	Reference<XMLNode> part = message->addPart(ServerMessage::INIT, processor);
	fill(appendElement(part.get(), "store"));
}

}  // namespace

void renderClientPropStore(ServerMessage* message, ClientProperties* properties)
{
	if (properties)
		renderStore(message, "OVKClientProperties.MessageProcessor",
			[properties](XMLNode* store) { properties->appendToNode(store); });
}

void renderClientConfigUpdate(ServerMessage* message, ClientConfiguration* configuration)
{
	if (configuration)
		renderStore(message, "OVKClientConfiguration.MessageProcessor",
			[configuration](XMLNode* store) { configuration->appendToNode(store); });
}

SynchronizeService::SynchronizeService()
{
	registerClientMsgPartProc(new CAnalyzerProc());
	registerClientMsgPartProc(new ActionProc());
	registerClientMsgPartProc(new PropertyUpdateProc());
}

// Files the processor under its own name, which is matched against the processor attribute of a
// message part.
void SynchronizeService::registerClientMsgPartProc(CMsgPartProc* processor)
{
	// Holds the object during the call. If the name is already taken, emplace stores nothing and
	// the newcomer is released here.
	Reference<CMsgPartProc> kept = processor;
	if (processor)
		processors_.emplace(processor->getName(), processor);
}

Reference<XMLNode> SynchronizeService::parseRequestDocument(Connection& connection, std::string* refusal)
{
	Reference<HttpServletRequest> request = connection.getRequest();
	if (!request->isPost()) {
		*refusal = "Client message must be posted";
		return nullptr;
	}
	const std::string& body = request->getPostString();
	if (request->postTooLong()) {
		*refusal = "Client message too long";
		return nullptr;
	}
	Reference<XMLParser> parser = new XMLParser();
	// Half a message is never applied: a document with any error is refused.
	if (!parser->parse(body.data(), static_cast<int>(body.size())) || !parser->get()) {
		*refusal = "Malformed client message";
		return nullptr;
	}
	return parser->get();
}

// Accepts only a message that answers the latest reply. With a current id of 7, "7" passes, while
// "6" from an outdated page fails, as does a missing or non-decimal id.
bool SynchronizeService::validateTransactionID(Container* container, XMLNode* root)
{
	if (!container || !root)
		return false;
	std::optional<uint64_t> id = parseDecimalId(root->getAttr("trans-id"));
	return id && *id == container->getCurrTransactionID();
}

// Runs the parts in the order of the message. A part whose processor is unknown is logged and
// passed over, and the others still take effect.
void SynchronizeService::processClientMessage(Connection* connection, XMLNode* root) const
{
	for (const Reference<XMLNode>& part : root->getChildElementsByTagName("message-part")) {
		auto it = processors_.find(part->getAttr("processor"));
		if (it == processors_.end()) {
			debugOut("processor not found");
			continue;
		}
		it->second->process(connection, part.get());
	}
}

// Without a connection or container there is nothing to answer. Both render methods create the
// message before they can return early, so it is set in either case when the id is written.
void SynchronizeService::service(Reference<Connection>& connection)
{
	if (!connection)
		return;
	Reference<Container> container = connection->getContainer();
	if (!container)
		return;
	std::string refusal;
	Reference<XMLNode> root = parseRequestDocument(*connection, &refusal);
	if (!root) {
		connection->getResponse().sendError(400, refusal);
		return;
	}
	Reference<ServerMessage> message;
	if (root->getAttr("type") == "initialize") {
		renderInit(connection, root.get(), message);
		renderClientPropStore(message.get(), container->getClientProperties());
		renderFormattedMsgUpdates(message.get(), container.get());
		message->getDocNode()->setAttr(kEscapeCheckAttribute, kEscapeCheckValue);
	} else {
		renderUpdate(connection, root.get(), message);
	}
	// A reply that only asks for a page reload takes a new id as well.
	message->setTransactionID(container->getNextTransactionID());
	// The content type is a response header, so it is set before the body is written.
	connection->setContentType(contenttype::get(contenttype::XML));
	message->render(connection->getOutputStream());
}

// Answers "initialize" with the whole window. The container is started only if it is not running
// yet, so a reloaded page gets the existing application drawn again.
void SynchronizeService::renderInit(Reference<Connection>& connection, XMLNode* root, Reference<ServerMessage>& out)
{
	out = new ServerMessage();
	Session s = sessionOf(*connection);
	Reference<RenderContext> context = newRenderContext(out.get(), s, *connection);
	out->addLibrary("/ovk/core/js/WebContainer.js");
	// The browser's properties are stored before the application exists.
	processClientMessage(connection.get(), root);
	if (!s.container->isInitialized())
		s.container->init(connection);
	// Starting the container may have created the application, which the first snapshot did not
	// have.
	s = sessionOf(*connection);
	if (!s.application || !s.application->getDefaultWindow())
		return;
	Reference<ServerComponentUpdate> update = new ServerComponentUpdate(s.application->getDefaultWindow());
	renderWindow(context.get(), update.get(), s.application->getDefaultWindow());
	finishReply(context.get(), s, *connection, true);
}

// Answers an ordinary message. Input is applied before rendering, so that what the application
// changes in response goes out in the same reply.
void SynchronizeService::renderUpdate(Reference<Connection>& connection, XMLNode* root, Reference<ServerMessage>& out)
{
	out = new ServerMessage();
	Session s = sessionOf(*connection);
	Reference<RenderContext> context = newRenderContext(out.get(), s, *connection);
	if (!s.container || !s.application)
		return;
	if (!validateTransactionID(s.container.get(), root)) {
		// Nothing of the browser's message is applied and nothing recorded on
		// the server is rendered or dropped: the page is loaded anew.
		windowupdate::renderPageReload(out.get());
		return;
	}
	processClientFocusedComponent(s, root);
	processClientMessage(connection.get(), root);
	s.container->processClientUpdates();
	processServerUpdates(context.get(), s);
	finishReply(context.get(), s, *connection, false);
	processContainerUpdates(out.get(), s.container.get());
}

}  // namespace ovk
