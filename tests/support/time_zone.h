// The process's time zone for the life of one object: tests of local-time
// behaviour fix it, so that they read the same in every zone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace wardex::test {

class TimeZone {
public:
	explicit TimeZone(const char* zone)
	{
		if (const char* old = std::getenv("TZ"))
			previous_ = old, hadOne_ = true;
		setenv("TZ", zone, 1);
		tzset();
	}
	~TimeZone()
	{
		if (hadOne_)
			setenv("TZ", previous_.c_str(), 1);
		else
			unsetenv("TZ");
		tzset();
	}
	TimeZone(const TimeZone&) = delete;
	TimeZone& operator=(const TimeZone&) = delete;

private:
	std::string previous_;
	bool hadOne_ = false;
};

}  // namespace wardex::test
