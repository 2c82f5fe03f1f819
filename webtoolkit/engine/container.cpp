/*
 * Holds one browser session: its application, the input and update records around it, and the
 * render state of its components. init() must succeed before client updates can be processed; a
 * request then applies the input, and purgeUpdates() clears both records. Connections lock the
 * session while they use it, and touch() moves its end time.
 */
#include "webtoolkit/engine/container.h"

#include "webtoolkit/core/debug_out.h"
#include "webtoolkit/engine/connection.h"
#include "webtoolkit/engine/session_clock.h"
#include "webtoolkit/engine/web_container_servlet.h"

namespace ovk {

Container::Container(uint64_t sessionId)
	: updateManager_(new ContainerUpdateManager()),
	  sessionId_(sessionId),
	  clientProperties_(new ClientProperties()),
	  clientConfig_(new ClientConfiguration())
{
	// Needs the update manager from the initializer list, because setting the message also records
	// a property update.
	setDelayMessage(new DefaultDelayMessage("Please wait..."));
	touch();
}

Container::~Container()
{
	// The tree goes after the records: it must not report into them on its way out.
	if (application_ && application_->getUpdateManager())
		application_->getUpdateManager()->setServerUpdateManager(nullptr);
}

void Container::init(Reference<Connection>& connection)
{
	debugOut("Container::init()");
	if (initialized_) {
		debugOut("W: reinit container");
		return;
	}
	if (!connection || !connection->getServlet())
		return;
	// The servlet fills in the application. If it supplies none, the session stays uninitialized
	// and a later init() can try again.
	connection->getServlet()->newApplication(application_);
	if (!application_)
		return;
	clientUpdates_ = new ClientUpdateManager(*application_);
	// The recorder is given the client updates so it can tell which values the browser sent
	// itself, so they must be created first.
	serverUpdates_ = new ServerUpdateRecorder(*application_, clientUpdates_.get());
	if (UpdateManager* manager = application_->getUpdateManager())
		manager->setServerUpdateManager(serverUpdates_.get());
	// Runs after the recorder is connected, so that changes made while the application builds its
	// first tree are recorded.
	application_->doInit();
	initialized_ = true;
}

void Container::processClientUpdates()
{
	if (!application_ || !clientUpdates_)
		return;
	// Input goes first, so queued tasks see its effects, and validation then covers the changes
	// made by both.
	clientUpdates_->process();
	application_->processQueuedTasks();
	application_->doValidation();
}

void Container::purgeUpdates()
{
	if (clientUpdates_)
		clientUpdates_->purge();
	if (serverUpdates_)
		serverUpdates_->purge();
}

PostForm* Container::getPostForm()
{
	if (!postForm_)
		postForm_ = new PostForm();
	return postForm_.get();
}

void Container::touch() { lastTouch_ = getTicks(); }

// A session whose init() has not completed uses the separate uninitialized timeout. Both are added
// to the last touch, so they must be in the same unit as getTicks().
uint32_t Container::getSessionEndTime() const
{
	return lastTouch_ +
		(initialized_ ? WebContainerServlet::getSessionTimeout() : WebContainerServlet::kUninitializedSessionTimeout);
}

void Container::setRenderState(const Component* component, OVKObject* state)
{
	if (!component)
		return;
	// Storing null removes the entry, so getRenderState gives null both for a cleared state and
	// for one that was not set.
	if (state)
		renderStates_[component] = state;
	else
		renderStates_.erase(component);
}

void Container::removeRenderState(const Component* component) { renderStates_.erase(component); }

OVKObject* Container::getRenderState(const Component* component) const
{
	auto it = renderStates_.find(component);
	return it == renderStates_.end() ? nullptr : it->second.get();
}

Reference<Component> Container::getComponentByID(const std::string& elementId) const
{
	if (!application_ || elementId.size() < 2)
		return nullptr;
	// Drops the two-character prefix that getElementID adds: "c_12" looks up render id "12".
	// Changing the prefix length there means changing this number too.
	return application_->getComponentByRenderID(elementId.substr(2));
}

std::string Container::getElementID(const Component* component)
{
	return component ? "c_" + component->getRenderID() : std::string();
}

void Container::setDelayMessage(DelayMessage* message)
{
	// The new message must also be marked as changed; storing it alone would leave the update
	// manager unaware of it. The two setters below follow the same pattern.
	delayMessage_ = message;
	updateManager_->addPropertyUpdate(ContainerUpdateManager::DELAY_MESSAGE);
}

void Container::setClientConfig(ClientConfiguration* config)
{
	clientConfig_ = config;
	updateManager_->addPropertyUpdate(ContainerUpdateManager::CLIENT_CONFIGURATION);
}

void Container::setResultMessage(ResultMessage* message)
{
	resultMessage_ = message;
	updateManager_->addPropertyUpdate(ContainerUpdateManager::RESULT_MESSAGE);
}

void Container::updateResultText(unsigned error, const std::string& text)
{
	// A result message set earlier is kept and only its text changes; the default is created when
	// there is nothing to show the text in.
	if (!resultMessage_)
		setResultMessage(new DefaultResultMessage());
	updateManager_->setResultMessage(error, text);
}

// Gives an empty reference outside a request, and also inside one whose session has not been set
// yet.
Reference<Container> Container::getActive()
{
	Reference<Connection> connection = Connection::getActive();
	return connection ? connection->getContainer() : Reference<Container>();
}

}  // namespace ovk
