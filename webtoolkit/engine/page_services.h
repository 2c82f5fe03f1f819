// The toolkit's built-in services other than synchronize: the host page that
// starts the browser's engine, new sessions, the expired answer, the async
// monitor, the blank page of window-pane frames and static text pages.
#pragma once

#include "webtoolkit/core/xml_node.h"
#include "webtoolkit/engine/service.h"

namespace ovk {

class Container;

// The skeleton of the host page: html, head (generator, viewport, title) and
// a body holding the form the client engine renders into.
class HtmlDocument : public OVKObject {
public:
	HtmlDocument(const std::string& formId, const std::string& generator);
	std::string getClassName() const override { return "HtmlDocument"; }
	void addJavaScriptInclude(const std::string& src);
	XMLNode* getBodyNode() const { return body_.get(); }
	// The DOCTYPE line, then the tree in compact form and a line feed.
	void render(std::ostream& out) const;

private:
	Reference<XMLNode> html_, head_, body_;
};

// The XHTML 1.0 Transitional DOCTYPE line, without its line feed.
extern const char* const kXhtmlDoctype;

// Quotes a URI for a single-quoted JavaScript string that sits in an XML
// attribute: quotes, backslashes, control characters, "<", ">" and "&" become
// \xhh escapes, bytes above 127 %hh.
std::string javaScriptStringText(const std::string& text);

class WindowHtmlService : public Service {
public:
	std::string getClassName() const override { return "WindowHtmlService"; }
	std::string getId() const override { return "OVK.Default"; }
	void service(Reference<Connection>& connection) override;
};

class NewInstanceService : public Service {
public:
	explicit NewInstanceService(WindowHtmlService* page) : page_(page) {}
	std::string getClassName() const override { return "NewInstanceService"; }
	std::string getId() const override { return "OVK.NewInstance"; }
	void service(Reference<Connection>& connection) override;

private:
	Reference<WindowHtmlService> page_;
};

class SessionExpiredService : public Service {
public:
	std::string getClassName() const override { return "SessionExpiredService"; }
	std::string getId() const override { return "OVK.Expired"; }
	void service(Reference<Connection>& connection) override;
};

class AsyncMonitorService : public Service {
public:
	std::string getClassName() const override { return "AsyncMonitorService"; }
	std::string getId() const override { return "OVK.AsyncMonitor"; }
	void service(Reference<Connection>& connection) override;
	bool isSyncRequired(Reference<Container>& container) const;
};

class BlankHtmlService : public Service {
public:
	std::string getClassName() const override { return "BlankHtmlService"; }
	std::string getId() const override { return "OVK.WindowPane.IFrame"; }
	int getVersion() const override { return 0; }
	void service(Reference<Connection>& connection) override;
};

// A text file copied line by line; a file that cannot be read gives an empty page.
class StaticTextService : public Service {
public:
	explicit StaticTextService(std::string path) : path_(std::move(path)) {}
	std::string getClassName() const override { return "StaticTextService"; }
	int getVersion() const override { return 0; }
	void service(Reference<Connection>& connection) override;

private:
	std::string path_;
};

class DebugPaneService : public StaticTextService {
public:
	// A router path, placed under the platform root.
	static constexpr const char* kDefaultPath = "/zenta/lib/ovk/core/html/Debug.html";
	explicit DebugPaneService(const std::string& routerPath = kDefaultPath);
	std::string getClassName() const override { return "DebugPaneService"; }
	std::string getId() const override { return "OVK.Debug"; }
};

}  // namespace ovk
