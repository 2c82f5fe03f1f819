// NamedOnceWarnings: the names told so far and the count past them.
#include "server/xmlimport/named_once_warnings.h"

bool NamedOnceWarnings::tellFirst(const std::string& name)
{
	if (told_.count(name))
		return false;
	if (told_.size() >= namesTold_) {
		untold_++;
		return false;
	}
	told_.insert(name);
	return true;
}

uint64_t NamedOnceWarnings::takeUntold()
{
	uint64_t untold = untold_;
	untold_ = 0;
	told_.clear();
	return untold;
}
