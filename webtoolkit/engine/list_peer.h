// List boxes and select fields, drawn by the browser's list processor from
// an "init" directive per list and a "load-content" directive per distinct
// content: lists that show the same items with the same styles share one.
#pragma once

#include "webtoolkit/engine/peer_support.h"

#include <vector>

namespace ovk {

class AbstractListComponent;

// What a list shows: the text of each item and, once any item has a style,
// the inline CSS of each.
class RenderedListModelData : public OVKObject {
public:
	explicit RenderedListModelData(AbstractListComponent* list);
	std::string getClassName() const override { return "RenderedListModelData"; }
	const std::vector<std::string>& getValues() const { return values_; }
	const std::vector<std::string>& getStyles() const { return styles_; }
	bool isStyled() const { return !styles_.empty(); }
	// The whole content as one text, every item and style with its length,
	// so that two contents have equal keys exactly when they are equal.
	std::string getContentKey() const;

private:
	std::vector<std::string> values_;
	std::vector<std::string> styles_;
};

class ListComponentPeer : public BasicPeer {
public:
	std::string getClassName() const override { return "ListComponentPeer"; }
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void processAction(ClientInput* input, Component* component, XMLNode* action) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
	void renderDispose(RenderContext* context, ServerComponentUpdate* update, Component* component) override;
	void processPropertyUpdate(ClientInput* input, Component* component, XMLNode* property) override;
	void renderDomUpdate(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent, Component* component,
		const std::string& containerId) override;

	// The id of the list's content in this reply; the content is written
	// the first time it occurs. -1 without a context.
	static int renderContent(RenderContext* context, AbstractListComponent* list);
};

}  // namespace ovk
