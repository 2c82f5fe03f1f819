// Which peer serves each component kind. A derived class must get the peer
// of its own class, never its base's: a WindowPane is also a FloatingPane
// (no peer), a PasswordField also a TextField, a CheckBox also a ToggleButton.
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/text_components.h"
#include "webtoolkit/engine/button_peer.h"
#include "webtoolkit/engine/content_pane_peer.h"
#include "webtoolkit/engine/grid_peer.h"
#include "webtoolkit/engine/label_peers.h"
#include "webtoolkit/engine/list_peer.h"
#include "webtoolkit/engine/peer_factory.h"
#include "webtoolkit/engine/row_column_peers.h"
#include "webtoolkit/engine/split_pane_peer.h"
#include "webtoolkit/engine/table_peer.h"
#include "webtoolkit/engine/text_peers.h"
#include "webtoolkit/engine/window_peers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>

namespace ovk {
namespace {

using K = ComponentKind;

// Walks the table of kinds and asks for each peer by kind, then, where the row can make a
// component, by that component, so both lookups must agree.
TEST(PeerRows, EveryKindIsServedByThePeerOfItsOwnClass)
{
	struct Case {
		ComponentKind kind;
		const std::type_info* peer;  // null: not rendered itself
	} cases[] = {
		{K::Component, nullptr},
		{K::Window, &typeid(WindowPeer)},
		{K::Pane, nullptr},
		{K::FloatingPane, nullptr},
		{K::WindowPane, &typeid(WindowPanePeer)},
		{K::ContentPane, &typeid(ContentPanePeer)},
		{K::SplitPane, &typeid(SplitPanePeer)},
		{K::Row, &typeid(RowPeer)},
		{K::Column, &typeid(ColumnPeer)},
		{K::Grid, &typeid(GridPeer)},
		{K::Label, &typeid(LabelPeer)},
		{K::SimpleLabel, &typeid(SimpleLabelPeer)},
		{K::AbstractButton, &typeid(ButtonPeer)},
		{K::Button, &typeid(ButtonPeer)},
		{K::ToggleButton, &typeid(ButtonPeer)},
		{K::CheckBox, &typeid(ButtonPeer)},
		{K::RadioButton, &typeid(ButtonPeer)},
		{K::TextComponent, nullptr},
		{K::TextField, &typeid(TextFieldPeer)},
		{K::PasswordField, &typeid(TextFieldPeer)},
		{K::TextArea, &typeid(TextAreaPeer)},
		{K::AbstractListComponent, &typeid(ListComponentPeer)},
		{K::ListBox, &typeid(ListComponentPeer)},
		{K::SelectField, &typeid(ListComponentPeer)},
		{K::Table, &typeid(TablePeer)},
	};
	// Compares the number of cases with the number of kinds before the loop starts, so a kind
	// added without a case here stops the test.
	ASSERT_EQ(std::size(cases), kComponentKindCount) << "a case for every kind";
	for (const Case& c : cases) {
		const ComponentRow& row = componentRow(c.kind);
		SCOPED_TRACE(row.name);
		ComponentPeer* peer = peerOfKind(c.kind);
		if (!c.peer) {
			EXPECT_EQ(peer, nullptr);
		} else {
			// Must stop the test on null, because the next line dereferences the peer to find its
			// dynamic type.
			ASSERT_NE(peer, nullptr);
			// typeid names the exact class, so a peer derived from the expected one would not pass
			// as it would with dynamic_cast.
			EXPECT_EQ(typeid(*peer), *c.peer);
			EXPECT_EQ(peer, peerOfKind(c.kind)) << "one peer for all sessions";
		}
		// Rows without a factory are checked by kind alone, as there is no component to ask.
		if (row.make) {
			Reference<Component> made = row.make();
			EXPECT_EQ(peerOf(made.get()), peer) << "a component is served by its own kind's peer";
			EXPECT_EQ(made->getPeer(), peer);
		}
	}
	EXPECT_EQ(peerOf(nullptr), nullptr);
}

// An application's own classes, which state no kind of their own.
class Dialog : public WindowPane {};
class Secret : public PasswordField {};
class Tick : public CheckBox {};

// These classes give no kind, so the lookup has to fall back on the class they extend: Secret
// extends PasswordField, whose peer is the text field's, and must get that same instance.
TEST(PeerRows, AnOwnClassIsServedByThePeerOfItsNearestToolkitClass)
{
	struct Case {
		// Keeps each component alive until the loop has used it.
		Reference<Component> component;
		ComponentPeer* peer;
	} cases[] = {
		{new Dialog(), peerfactory::getWindowPanePeer()},
		{new Secret(), peerfactory::getTextFieldPeer()},
		{new Tick(), peerfactory::getButtonPeer()},
	};
	for (const Case& c : cases)
		EXPECT_EQ(peerOf(c.component.get()), c.peer) << c.component->getClassName();
}

}  // namespace
}  // namespace ovk
