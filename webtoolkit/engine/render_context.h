// What every rendering call is handed: the reply being built, the session's
// per-component render states, and the request's connection (owned by the
// request side; the engine only carries it).
#pragma once

#include "webtoolkit/engine/server_message.h"

#include <map>

namespace ovk {

class Component;

// What a peer remembers between two renders of one component, kept by the
// session. The request side's session container implements it.
class RenderStateStore {
public:
	virtual ~RenderStateStore() = default;
	virtual OVKObject* getRenderState(const Component* component) const = 0;
	// A null state removes the entry.
	virtual void setRenderState(const Component* component, OVKObject* state) = 0;
};

// A store of its own, for a context made outside a session.
class RenderStateMap : public RenderStateStore {
public:
	OVKObject* getRenderState(const Component* component) const override;
	void setRenderState(const Component* component, OVKObject* state) override;
	size_t size() const { return states_.size(); }

private:
	std::map<const Component*, Reference<OVKObject>> states_;
};

// The browser's reported quirks and abilities by client property index, as
// the renderers read them. The request side's client properties implement it.
class ClientPropertyView {
public:
	virtual ~ClientPropertyView() = default;
	virtual bool getBoolean(int index) const = 0;
};

// Client property indices the renderers test.
namespace clientprop {
constexpr int PNG_ALPHA_FILTER_REQUIRED = 131;
constexpr int BACKGROUND_ATTACHMENT_FIXED = 133;
constexpr int BORDER_COLLAPSE_INSIDE = 135;
constexpr int SELECT_PERCENT_WIDTH = 139;
constexpr int TABLE_PERCENT_WIDTH_SCROLLBAR = 141;
constexpr int TEXTAREA_CONTENT = 147;
}  // namespace clientprop

class RenderContext : public OVKObject {
public:
	// `states` and `connection` may be null: states are then kept by the
	// context itself.
	RenderContext(ServerMessage* message, RenderStateStore* states = nullptr, OVKObject* connection = nullptr);
	std::string getClassName() const override { return "RenderContext"; }

	ServerMessage* getServerMessage() const { return message_.get(); }
	OVKObject* getConnection() const { return connection_.get(); }
	RenderStateStore& getRenderStates() const { return states_ ? *states_ : ownStates_; }
	OVKObject* getRenderState(const Component* component) const;
	void setRenderState(const Component* component, OVKObject* state);
	// Null outside a session that has analysed its browser.
	const ClientPropertyView* getClientProperties() const { return clientProperties_; }
	void setClientProperties(const ClientPropertyView* properties) { clientProperties_ = properties; }
	// The list contents already sent in this reply, by their full rendered
	// form, and the id each was sent under.
	std::map<std::string, int>& getListContentIds() { return listContentIds_; }

private:
	Reference<ServerMessage> message_;
	Reference<OVKObject> connection_;
	RenderStateStore* states_;
	mutable RenderStateMap ownStates_;
	const ClientPropertyView* clientProperties_ = nullptr;
	std::map<std::string, int> listContentIds_;
};

// The id of a component's element in the browser: "c_" and its render id.
std::string getElementID(const Component* component);

}  // namespace ovk
