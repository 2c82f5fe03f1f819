#include "webtoolkit/engine/peer_factory.h"

#include "webtoolkit/core/component.h"
#include "webtoolkit/engine/button_peer.h"
#include "webtoolkit/engine/content_pane_peer.h"
#include "webtoolkit/engine/grid_peer.h"
#include "webtoolkit/engine/label_peers.h"
#include "webtoolkit/engine/list_peer.h"
#include "webtoolkit/engine/row_column_peers.h"
#include "webtoolkit/engine/split_pane_peer.h"
#include "webtoolkit/engine/table_peer.h"
#include "webtoolkit/engine/text_peers.h"
#include "webtoolkit/engine/window_peers.h"

namespace ovk {

namespace {

// Made on first use (the run-time guards the first call) and kept until the
// library is unloaded.
template <class Peer>
ComponentPeer* singleton()
{
	static const Reference<Peer> peer = new Peer();
	return peer.get();
}

}  // namespace

namespace peerfactory {
ComponentPeer* getWindowPeer() { return singleton<WindowPeer>(); }
ComponentPeer* getWindowPanePeer() { return singleton<WindowPanePeer>(); }
ComponentPeer* getContentPanePeer() { return singleton<ContentPanePeer>(); }
ComponentPeer* getRowPeer() { return singleton<RowPeer>(); }
ComponentPeer* getColumnPeer() { return singleton<ColumnPeer>(); }
ComponentPeer* getLabelPeer() { return singleton<LabelPeer>(); }
ComponentPeer* getSimpleLabelPeer() { return singleton<SimpleLabelPeer>(); }
ComponentPeer* getButtonPeer() { return singleton<ButtonPeer>(); }
ComponentPeer* getListComponentPeer() { return singleton<ListComponentPeer>(); }
ComponentPeer* getTextFieldPeer() { return singleton<TextFieldPeer>(); }
ComponentPeer* getTextAreaPeer() { return singleton<TextAreaPeer>(); }
ComponentPeer* getSplitPanePeer() { return singleton<SplitPanePeer>(); }
ComponentPeer* getGridPeer() { return singleton<GridPeer>(); }
ComponentPeer* getTablePeer() { return singleton<TablePeer>(); }
}  // namespace peerfactory

namespace {

struct PeerRow {
	ComponentKind kind;
	ComponentPeer* (*peer)();  // null: the class is not rendered itself
};

using K = ComponentKind;

// The peer of each component kind; a kind shares a peer with its relatives
// only by naming the same getter.
constexpr PeerRow kPeerRows[] = {
	{K::Component, nullptr},
	{K::Window, peerfactory::getWindowPeer},
	{K::Pane, nullptr},
	{K::FloatingPane, nullptr},
	{K::WindowPane, peerfactory::getWindowPanePeer},
	{K::ContentPane, peerfactory::getContentPanePeer},
	{K::SplitPane, peerfactory::getSplitPanePeer},
	{K::Row, peerfactory::getRowPeer},
	{K::Column, peerfactory::getColumnPeer},
	{K::Grid, peerfactory::getGridPeer},
	{K::Label, peerfactory::getLabelPeer},
	{K::SimpleLabel, peerfactory::getSimpleLabelPeer},
	{K::AbstractButton, peerfactory::getButtonPeer},
	{K::Button, peerfactory::getButtonPeer},
	{K::ToggleButton, peerfactory::getButtonPeer},
	{K::CheckBox, peerfactory::getButtonPeer},
	{K::RadioButton, peerfactory::getButtonPeer},
	{K::TextComponent, nullptr},
	{K::TextField, peerfactory::getTextFieldPeer},
	{K::PasswordField, peerfactory::getTextFieldPeer},
	{K::TextArea, peerfactory::getTextAreaPeer},
	{K::AbstractListComponent, peerfactory::getListComponentPeer},
	{K::ListBox, peerfactory::getListComponentPeer},
	{K::SelectField, peerfactory::getListComponentPeer},
	{K::Table, peerfactory::getTablePeer},
};

static_assert(oneRowPerKind(kPeerRows), "one peer row per component kind, in the order of the kinds");

}  // namespace

ComponentPeer* peerOfKind(ComponentKind kind)
{
	ComponentPeer* (*peer)() = kPeerRows[size_t(kind)].peer;
	return peer ? peer() : nullptr;
}

ComponentPeer* peerOf(const Component* component) { return component ? component->getPeer() : nullptr; }

namespace {
// Linked in with the first look-up of a peer: from then on every component
// answers getPeer with its kind's peer.
const bool kPeersLookedUpByKind = (Component::setPeerLookup(peerOfKind), true);
}  // namespace

}  // namespace ovk
