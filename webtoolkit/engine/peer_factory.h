// One peer per rendered component class, made on first use and shared by all
// sessions and threads.
#pragma once

#include "webtoolkit/core/component_kinds.h"
#include "webtoolkit/engine/component_peer.h"

namespace ovk {

// The peer of the component's kind (a class of an application's own answers
// with the kind of its nearest toolkit base), or null for kinds that are not
// rendered themselves (Component, Pane, FloatingPane, TextComponent).
ComponentPeer* peerOf(const Component* component);
ComponentPeer* peerOfKind(ComponentKind kind);

namespace peerfactory {
ComponentPeer* getWindowPeer();
ComponentPeer* getWindowPanePeer();
ComponentPeer* getContentPanePeer();
ComponentPeer* getSplitPanePeer();
ComponentPeer* getRowPeer();
ComponentPeer* getColumnPeer();
ComponentPeer* getGridPeer();
ComponentPeer* getLabelPeer();
ComponentPeer* getSimpleLabelPeer();
ComponentPeer* getButtonPeer();
ComponentPeer* getListComponentPeer();
ComponentPeer* getTextFieldPeer();
ComponentPeer* getTextAreaPeer();
ComponentPeer* getTablePeer();
}  // namespace peerfactory

}  // namespace ovk
