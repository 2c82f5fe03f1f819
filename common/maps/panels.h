// The Panels and Panel Elements maps: each user's screen layouts, handed out
// to connections with command 3 and given back when a connection goes away,
// and the split and unsplit commands that reshape a panel's element tree.
#pragma once

#include <vector>

#include "base/schema/map_types.h"
#include "common/msgmap/typed_map.h"

// Commands of the Panels map. Split and unsplit are object commands (OBJ_ID:
// the panel); open needs no object.
constexpr uint32_t PANELS_CMD_SPLIT = 1;
constexpr uint32_t PANELS_CMD_UNSPLIT = 2;
constexpr uint32_t PANELS_CMD_OPEN = 3;

constexpr uint32_t PANELS_ELEMENT_ID = 0x100408;  // u32: the element to split or take away
constexpr uint32_t PANELS_SPLIT_TYPE = 0x100409;  // u32: splitType of the new split element (default 0)
constexpr uint32_t PANELS_KEEP_FIRST = 0x10040a;  // bool: the split element keeps the old element first
constexpr uint32_t PANELS_NEW_OBJECT = 0x10040b;  // u32: objID of the new leaf
constexpr uint32_t PANELS_PANEL_ID = 0x10040c;    // u32: reply of open, the panel given

// A panel with the number of connections that hold it (runtime only).
class SrvPanel : public Panel {
public:
	void copyFrom(const BaseObject& other) override;
	uint32_t useCount = 0;
};

class Panels : public TypedMsgMap<SrvPanel> {
public:
	// A connection holding a panel: the path of the request that opened it.
	struct InUse {
		zt::Path connection;
		ref<SrvPanel> panel;
	};

	Panels();

	bool logsChanges() const override { return false; }

	// Sets the policies; every user then keeps only the first of their panels.
	void init() override;
	void stop() override { panelsInUse_.clear(); }

	zt::message onAdd(SrvPanel* panel, SrvPanel* successor) override;
	zt::message onSet(SrvPanel* savedCopy, SrvPanel* panel, SrvPanel* successor) override;
	zt::message onRemove(SrvPanel* panel, SrvPanel* successor) override;
	zt::message onCommand(SrvPanel* panel, uint32_t command, const zt::message& request) override;

	// Command 3 is openPanel; the others go to the object commands.
	zt::message cmdUnknown(const zt::message& request, uint32_t command) override;
	// Gives back the panels the departed connection held.
	void cmdDisconnected(const zt::Path& departed) override;

	// A panel for the requesting user: {PANELS_PANEL_ID}.
	zt::message openPanel(const zt::message& request);
	// Copies the subtree of element into panel; the copy's id, BADID for none.
	uint32_t copyElementTree(SrvPanel* panel, uint32_t elementId);

	const std::vector<InUse>& panelsInUse() const { return panelsInUse_; }

private:
	zt::message split(SrvPanel* panel, const zt::message& request);
	zt::message unsplit(SrvPanel* panel, const zt::message& request);
	// Removes (removeObj) every Panel Element of the panel.
	void removeElements(const SrvPanel* panel);
	// Another panel of the same user than panel.
	bool userHasOtherPanel(const SrvPanel* panel) const;
	// Points whatever refers to element at replacement, and announces that change.
	void redirect(SrvPanel* panel, uint32_t element, uint32_t replacement, uint32_t skipped);

	std::vector<InUse> panelsInUse_;
};

// Panel elements: any add and remove passes; an element may not show its own panel.
class PanelElements : public TypedMsgMap<PanelElement> {
public:
	bool logsChanges() const override { return false; }
	bool hasNotes() const override { return false; }
	bool isPersistent() const override { return false; }

	zt::message onAdd(PanelElement*, PanelElement*) override { return {}; }
	zt::message onRemove(PanelElement*, PanelElement*) override { return {}; }
	zt::message onSet(PanelElement* savedCopy, PanelElement* element, PanelElement* successor) override;
};
