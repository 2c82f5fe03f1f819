// The service the browser's client engine posts every client message to, and
// that answers each with one server message: "initialize" renders the whole
// window; an update applies the browser's input and renders what changed.
// A message that is not whole and well-formed, or not posted, is refused with
// 400 before any of it is applied.
#pragma once

#include "webtoolkit/engine/client_updates.h"
#include "webtoolkit/engine/component_peer.h"
#include "webtoolkit/engine/service.h"

#include <map>
#include <set>

namespace ovk {

class Container;
class ServerMessage;

class SynchronizeService : public Service {
public:
	SynchronizeService();
	std::string getClassName() const override { return "SynchronizeService"; }
	std::string getId() const override { return "OVK.Synchronize"; }
	void service(Reference<Connection>& connection) override;
	// The first processor of a name stays.
	void registerClientMsgPartProc(CMsgPartProc* processor);

	// The message the browser posted, or null (with the reason) when it must be refused.
	static Reference<XMLNode> parseRequestDocument(Connection& connection, std::string* refusal);
	static bool validateTransactionID(Container* container, XMLNode* root);

private:
	void renderInit(Reference<Connection>& connection, XMLNode* root, Reference<ServerMessage>& out);
	void renderUpdate(Reference<Connection>& connection, XMLNode* root, Reference<ServerMessage>& out);
	void processClientMessage(Connection* connection, XMLNode* root) const;

	std::map<std::string, Reference<CMsgPartProc>> processors_;
};

// The whole store of client properties, and the client configuration, as
// message parts of the "init" group.
class ClientProperties;
class ClientConfiguration;
void renderClientPropStore(ServerMessage* message, ClientProperties* properties);
void renderClientConfigUpdate(ServerMessage* message, ClientConfiguration* configuration);

}  // namespace ovk
