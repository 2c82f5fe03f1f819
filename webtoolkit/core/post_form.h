// A list of name and value pairs for a form the browser posts.
#pragma once

#include "webtoolkit/core/object.h"

namespace ovk {

class PostForm : public OVKObject {
public:
	std::string getClassName() const override { return "PostForm"; }
	void addData(const std::string& name, const std::string& value)
	{
		names_.push_back(name);
		values_.push_back(value);
	}
	void clearData()
	{
		names_.clear();
		values_.clear();
	}
	const std::vector<std::string>& names() const { return names_; }
	const std::vector<std::string>& values() const { return values_; }
	// Where and how the browser submits the form; empty by default.
	void setAction(const std::string& action) { action_ = action; }
	const std::string& getAction() const { return action_; }
	void setMethod(const std::string& method) { method_ = method; }
	const std::string& getMethod() const { return method_; }

private:
	std::vector<std::string> names_, values_;
	std::string action_, method_;
};

}  // namespace ovk
