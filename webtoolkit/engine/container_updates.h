// The session-level changes a reply must carry besides the component tree's:
// a new delay overlay, client configuration or result overlay, and the result
// text to show once.
#pragma once

#include "webtoolkit/core/object.h"

#include <set>

namespace ovk {

class ContainerUpdateManager : public OVKObject {
public:
	enum Kind { DELAY_MESSAGE = 0, CLIENT_CONFIG = 1, RESULT_MESSAGE = 2 };
	std::string getClassName() const override { return "ContainerUpdateManager"; }
	void processContainerPropertyUpdate(int kind) { pending_.insert(kind); }
	// Ascending.
	const std::set<int>& getPendingUpdates() const { return pending_; }
	void setResultMessage(unsigned error, const std::string& text)
	{
		resultError_ = error;
		resultText_ = text;
	}
	unsigned getResultError() const { return resultError_; }
	const std::string& getResultText() const { return resultText_; }
	// After each reply: what it carried is shown once.
	void purge()
	{
		pending_.clear();
		resultError_ = 0;
		resultText_.clear();
	}

private:
	std::set<int> pending_;
	unsigned resultError_ = 0;
	std::string resultText_;
};

}  // namespace ovk
