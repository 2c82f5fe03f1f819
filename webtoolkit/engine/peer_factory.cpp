#include "webtoolkit/engine/peer_factory.h"

#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/containers.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/table.h"
#include "webtoolkit/core/text_components.h"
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

ComponentPeer* peerOf(const Component* c)
{
	// Most derived classes first: a WindowPane is also a FloatingPane, a
	// PasswordField also a TextField.
	if (!c)
		return nullptr;
	if (dynamic_cast<const Window*>(c))
		return peerfactory::getWindowPeer();
	if (dynamic_cast<const WindowPane*>(c))
		return peerfactory::getWindowPanePeer();
	if (dynamic_cast<const ContentPane*>(c))
		return peerfactory::getContentPanePeer();
	if (dynamic_cast<const SplitPane*>(c))
		return peerfactory::getSplitPanePeer();
	if (dynamic_cast<const Row*>(c))
		return peerfactory::getRowPeer();
	if (dynamic_cast<const Column*>(c))
		return peerfactory::getColumnPeer();
	if (dynamic_cast<const Grid*>(c))
		return peerfactory::getGridPeer();
	if (dynamic_cast<const Label*>(c))
		return peerfactory::getLabelPeer();
	if (dynamic_cast<const SimpleLabel*>(c))
		return peerfactory::getSimpleLabelPeer();
	if (dynamic_cast<const AbstractButton*>(c))
		return peerfactory::getButtonPeer();
	if (dynamic_cast<const AbstractListComponent*>(c))
		return peerfactory::getListComponentPeer();
	if (dynamic_cast<const TextField*>(c))
		return peerfactory::getTextFieldPeer();
	if (dynamic_cast<const TextArea*>(c))
		return peerfactory::getTextAreaPeer();
	if (dynamic_cast<const Table*>(c))
		return peerfactory::getTablePeer();
	return nullptr;
}

}  // namespace ovk
