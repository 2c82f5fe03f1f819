// The overlays above the application's window: the delay message the browser
// shows while it waits, and the result message that shows a short result
// text. Each is an XHTML fragment sent in a "set-message" directive.
#pragma once

#include "webtoolkit/core/values.h"
#include "webtoolkit/core/xml_node.h"

namespace ovk {

class PostForm;
class ServerMessage;

class FormattedMessage : public OVKObject {
public:
	std::string getClassName() const override { return "FormattedMessage"; }
	virtual std::string getProcessorName() const = 0;
	virtual std::string getElementId() const = 0;
	virtual void addSpecificUpdatePart(ServerMessage* message, XMLNode* directive) = 0;
	// A "set-message" directive carrying the content, in the "init" group.
	void renderUpdate(ServerMessage* message);
	XMLNode* getContent() const { return content_.get(); }

protected:
	Reference<XMLNode> content_;
};

class DelayMessage : public FormattedMessage {
public:
	std::string getClassName() const override { return "DelayMessage"; }
	std::string getProcessorName() const override { return "OVKServerDelayMessage"; }
	std::string getElementId() const override { return "serverDelayMessage"; }
	void addSpecificUpdatePart(ServerMessage*, XMLNode*) override {}
};

class DefaultDelayMessage : public DelayMessage {
public:
	explicit DefaultDelayMessage(const std::string& text);
	std::string getClassName() const override { return "DefaultDelayMessage"; }
};

class ResultMessage : public FormattedMessage {
public:
	std::string getClassName() const override { return "ResultMessage"; }
	std::string getProcessorName() const override { return "OVKServerResultMessage"; }
	std::string getElementId() const override { return "serverResultMessage"; }
	void addSpecificUpdatePart(ServerMessage* message, XMLNode* directive) override;
	void setOkColor(Color* c) { okColor_ = c; }
	void setErrorColor(Color* c) { errorColor_ = c; }
	// A "show-result" directive in the "postupdate" group; nothing for an empty text.
	static void renderResultText(ServerMessage* message, unsigned error, const std::string& text);

private:
	Reference<Color> okColor_;
	Reference<Color> errorColor_;
};

class DefaultResultMessage : public ResultMessage {
public:
	DefaultResultMessage();
	std::string getClassName() const override { return "DefaultResultMessage"; }
};

// A "submit" directive that makes the browser post the form's entries (with
// "POST" when no method is set); the form is emptied, so it is sent once.
void renderPostForm(ServerMessage* message, PostForm* form);

}  // namespace ovk
