// Listeners that write down what reached them: how many changes, and the
// command of each action, in order.
#pragma once

#include <string>
#include <vector>

#include "webtoolkit/core/listeners.h"

namespace ovk::test {

struct Changes : ChangeListener {
	void stateChanged(ChangeEvent*) override { ++count; }
	int count = 0;
};

struct Actions : ActionListener {
	void onAction(ActionEvent* e) override { commands.push_back(e->getActionCommand()); }
	std::vector<std::string> commands;
};

}  // namespace ovk::test
