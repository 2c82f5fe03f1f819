// The toolkit's demo application: one window holding a label, a text field,
// buttons, lists, a table, a split pane, a grid and a modal window pane, to
// show the engine end to end in a browser and to drive it from tests.
#pragma once

#include "webtoolkit/core/application.h"
#include "webtoolkit/core/buttons.h"
#include "webtoolkit/core/label.h"
#include "webtoolkit/core/list_components.h"
#include "webtoolkit/core/listeners.h"
#include "webtoolkit/core/panes.h"
#include "webtoolkit/core/text_components.h"

namespace ovkdemo {

// What one button of the demo does when pressed.
class DemoAction : public ovk::ActionListener {
public:
	using Run = void (*)(class DemoApplication& application);
	DemoAction(DemoApplication& application, Run run) : application_(application), run_(run) {}
	void onAction(ovk::ActionEvent*) override { run_(application_); }

private:
	DemoApplication& application_;
	Run run_;
};

class DemoApplication : public ovk::Application {
public:
	// The field's limit; the browser is told it, and longer input is cut.
	static constexpr int kMaxFieldLength = 40;
	// Runs of the queued task before it finishes, and its interval in ms.
	static constexpr int kTaskRuns = 3;
	static constexpr int kTaskIntervalMs = 500;

	DemoApplication();
	std::string getClassName() const override { return "DemoApplication"; }
	void init(ovk::Reference<ovk::Window>& window) override;

	ovk::Label* label() const { return label_.get(); }
	ovk::TextField* field() const { return field_.get(); }

private:
	static void copyText(DemoApplication& a);
	static void slowAction(DemoApplication& a);
	static void showResult(DemoApplication& a);
	static void queueTask(DemoApplication& a);
	static void openAbout(DemoApplication& a);
	static void showSelection(DemoApplication& a);
	static void openWindow(DemoApplication& a);

	ovk::Reference<ovk::Label> label_;
	ovk::Reference<ovk::TextField> field_;
	DemoAction copy_{*this, copyText};
	DemoAction slow_{*this, slowAction};
	DemoAction result_{*this, showResult};
	DemoAction task_{*this, queueTask};
	DemoAction about_{*this, openAbout};
	DemoAction selection_{*this, showSelection};
	DemoAction open_{*this, openWindow};
	ovk::Reference<ovk::ListBox> firstList_;
	ovk::Reference<ovk::ContentPane> content_;
};

}  // namespace ovkdemo
