// A grid as one HTML table laid out by the grid processor; every change
// draws it anew.
#pragma once

#include "webtoolkit/engine/peer_support.h"

namespace ovk {

class GridPeer : public BasicPeer {
public:
	std::string getClassName() const override { return "GridPeer"; }
	// "<grid id>_td_<child id>".
	std::string getContainerID(Component* child) override;
	void renderAdd(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Component* component) override;
	void renderHtml(RenderContext* context, ServerComponentUpdate* update, XMLNode* parent,
		Component* component) override;
	void renderUpdate(RenderContext* context, ServerComponentUpdate* update, const std::string& targetId,
		Replaced& replaced) override;
};

}  // namespace ovk
