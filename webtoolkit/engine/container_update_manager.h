// The session-level changes of a container between two replies: which kinds
// of overlay and configuration changed, and the result message to show.
#pragma once

#include "webtoolkit/core/object.h"

#include <set>

namespace ovk {

class ContainerUpdateManager : public OVKObject {
public:
	enum Kind { DELAY_MESSAGE = 0, CLIENT_CONFIGURATION = 1, RESULT_MESSAGE = 2 };

	std::string getClassName() const override { return "ContainerUpdateManager"; }
	void addPropertyUpdate(int kind) { updatedKinds_.insert(kind); }
	// Ascending.
	const std::set<int>& getUpdatedPropertyNames() const { return updatedKinds_; }
	void setResultMessage(unsigned code, const std::string& text)
	{
		resultCode_ = code;
		resultText_ = text;
	}
	// Either output may be null.
	void getResultMessage(unsigned* code, std::string* text) const
	{
		if (code)
			*code = resultCode_;
		if (text)
			*text = resultText_;
	}
	void purge()
	{
		updatedKinds_.clear();
		resultCode_ = 0;
		resultText_.clear();
	}

private:
	std::set<int> updatedKinds_;
	unsigned resultCode_ = 0;
	std::string resultText_;
};

}  // namespace ovk
