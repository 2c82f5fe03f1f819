// Container: the state of one browser session: its id, application and tree,
// what the browser reported about itself, the overlays, the render states the
// peers keep per component, the transaction counter of the synchronization
// protocol, and the mutex that lets one request at a time serve the session.
#pragma once

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/post_form.h"
#include "webtoolkit/engine/client_properties.h"
#include "webtoolkit/engine/client_updates.h"
#include "webtoolkit/engine/container_update_manager.h"
#include "webtoolkit/engine/formatted_message.h"
#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/server_update_manager.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace ovk {

class Connection;

class Container : public SyncRefCount, public RenderStateStore {
public:
	explicit Container(uint64_t sessionId);
	~Container() override;
	virtual std::string getClassName() const { return "Container"; }

	// Creates the application through the servlet, once, with the records of
	// the browser's input and of the changes for the browser.
	void init(Reference<Connection>& connection);
	bool isInitialized() const { return initialized_; }
	uint64_t getSessID() const { return sessionId_; }
	// The address of the client that started the session (as text).
	const std::string& getClientAddress() const { return clientAddress_; }
	void setClientAddress(const std::string& address) { clientAddress_ = address; }
	const std::string& getCharacterEncoding() const { return characterEncoding_; }
	Reference<Application> getApplication() const { return application_; }
	UpdateManager* getUpdateManager() const { return application_ ? application_->getUpdateManager() : nullptr; }
	ContainerUpdateManager* getContainerUpdateManager() const { return updateManager_.get(); }
	// Null until init.
	ClientUpdateManager* getClientUpdateManager() const { return clientUpdates_.get(); }
	ServerUpdateRecorder* getServerUpdateManager() const { return serverUpdates_.get(); }
	// The browser's input applied, queued tasks run, the tree validated.
	void processClientUpdates();
	// Both records emptied after a reply.
	void purgeUpdates();
	ClientProperties* getClientProperties() const { return clientProperties_.get(); }
	ClientConfiguration* getClientConfig() const { return clientConfig_.get(); }
	DelayMessage* getDelayMessage() const { return delayMessage_.get(); }
	ResultMessage* getResultMessage() const { return resultMessage_.get(); }
	PostForm* getPostForm();

	void touch();
	// Ticks; wraps with the tick counter.
	uint32_t getLastTouch() const { return lastTouch_; }
	// A session the browser never initialized ends after a short while: a
	// page load alone must not hold a session for the whole timeout.
	uint32_t getSessionEndTime() const;
	uint64_t getNextTransactionID() { return ++transactionId_; }
	uint64_t getCurrTransactionID() const { return transactionId_; }

	// A null state removes the entry.
	void setRenderState(const Component* component, OVKObject* state) override;
	void removeRenderState(const Component* component);
	OVKObject* getRenderState(const Component* component) const override;
	size_t renderStateCount() const { return renderStates_.size(); }

	Reference<Component> getComponentByID(const std::string& elementId) const;
	static std::string getElementID(const Component* component);

	void setDelayMessage(DelayMessage* message);
	void setClientConfig(ClientConfiguration* config);
	void setResultMessage(ResultMessage* message);
	void updateResultText(unsigned error, const std::string& text);

	void lockSession() { sessionMutex_.lock(); }
	void unlockSession() { sessionMutex_.unlock(); }

	static Reference<Container> getActive();

private:
	Reference<ContainerUpdateManager> updateManager_;
	Reference<PostForm> postForm_;
	std::string characterEncoding_ = "UTF-8";
	uint64_t sessionId_;
	std::atomic<bool> initialized_ = false;  // read by the reaper too
	std::string clientAddress_;
	Reference<Application> application_;
	Reference<ClientUpdateManager> clientUpdates_;
	Reference<ServerUpdateRecorder> serverUpdates_;
	uint64_t transactionId_ = 0;  // the last one handed out
	Reference<ClientProperties> clientProperties_;
	Reference<ClientConfiguration> clientConfig_;
	Reference<DelayMessage> delayMessage_;
	Reference<ResultMessage> resultMessage_;
	std::map<const Component*, Reference<OVKObject>> renderStates_;
	uint32_t lastTouch_ = 0;  // ticks
	std::mutex sessionMutex_;
};

}  // namespace ovk
