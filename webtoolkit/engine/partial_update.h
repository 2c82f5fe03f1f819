// Property changes a peer renders as small directives instead of drawing the
// component anew: a table from property index to the participant that writes
// the change of that property.
#pragma once

#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/server_update_manager.h"

#include <map>

namespace ovk {

class PartialUpdateParticipant : public OVKObject {
public:
	std::string getClassName() const override { return "PartialUpdateParticipant"; }
	virtual bool canRenderProperty(RenderContext*, ServerComponentUpdate*) { return true; }
	// Renders from the update's parent and its current render value.
	virtual void renderProperty(RenderContext* context, ServerComponentUpdate* update) = 0;
};

class PartialUpdateManager : public OVKObject {
public:
	std::string getClassName() const override { return "PartialUpdateManager"; }
	void add(int property, PartialUpdateParticipant* participant);
	// Whether every changed property has a participant that can render it.
	bool canProcess(RenderContext* context, ServerComponentUpdate* update) const;
	// Renders each changed property that has a participant, ascending.
	void process(RenderContext* context, ServerComponentUpdate* update) const;

private:
	std::map<int, Reference<PartialUpdateParticipant>> participants_;
};

// Counts as renderable and writes nothing: the peer renders the change itself.
class PlaceHolder : public PartialUpdateParticipant {
public:
	std::string getClassName() const override { return "PlaceHolder"; }
	void renderProperty(RenderContext*, ServerComponentUpdate*) override {}
};

// A "style-update" of one CSS property from a component property.
class StyleUpdate : public PartialUpdateParticipant {
public:
	StyleUpdate(int property, std::string idSuffix, std::string styleName)
		: property_(property), idSuffix_(std::move(idSuffix)), styleName_(std::move(styleName))
	{
	}
	void renderProperty(RenderContext* context, ServerComponentUpdate* update) override;

protected:
	// The CSS text of the value, "" for none.
	virtual std::string cssText(const OVKObject* value) const = 0;

private:
	int property_;
	std::string idSuffix_;
	std::string styleName_;
};

class InsetsUpdate : public StyleUpdate {
public:
	using StyleUpdate::StyleUpdate;
	std::string getClassName() const override { return "InsetsUpdate"; }

protected:
	std::string cssText(const OVKObject* value) const override;
};

class ColorUpdate : public StyleUpdate {
public:
	using StyleUpdate::StyleUpdate;
	std::string getClassName() const override { return "ColorUpdate"; }

protected:
	std::string cssText(const OVKObject* value) const override;
};

class BorderUpdate : public StyleUpdate {
public:
	using StyleUpdate::StyleUpdate;
	std::string getClassName() const override { return "BorderUpdate"; }

protected:
	std::string cssText(const OVKObject* value) const override;
};

// The text of a text component, as an item of "set-text".
class TextUpdate : public PartialUpdateParticipant {
public:
	std::string getClassName() const override { return "TextUpdate"; }
	void renderProperty(RenderContext* context, ServerComponentUpdate* update) override;
};

// The window's title.
class WindowUpdate : public PartialUpdateParticipant {
public:
	std::string getClassName() const override { return "WindowUpdate"; }
	void renderProperty(RenderContext* context, ServerComponentUpdate* update) override;
};

// A content pane's scroll position.
class ScrollUpdate : public PartialUpdateParticipant {
public:
	explicit ScrollUpdate(bool horizontal) : horizontal_(horizontal) {}
	std::string getClassName() const override { return "ScrollUpdate"; }
	void renderProperty(RenderContext* context, ServerComponentUpdate* update) override;

private:
	bool horizontal_;
};

// A split pane's separator position.
class SeparatorPosUpdate : public PartialUpdateParticipant {
public:
	std::string getClassName() const override { return "SeparatorPosUpdate"; }
	void renderProperty(RenderContext* context, ServerComponentUpdate* update) override;
};

class ContentPane;
class SplitPane;
void renderScrollDirective(RenderContext* context, ContentPane* pane, bool horizontal);
void renderSetSeparatorPositionDirective(RenderContext* context, SplitPane* pane);

// The border, foreground, background and insets participants that the Row,
// Column and text component peers share.
void addBoxStyleParticipants(PartialUpdateManager& manager);

}  // namespace ovk
