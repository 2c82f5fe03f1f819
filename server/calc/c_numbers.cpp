// C-locale number texts through a private "C" locale object.
#include "server/calc/c_numbers.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>

namespace {

locale_t cLocale()
{
	static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
	return locale;
}

// Switches this thread to the C locale for the life of the object.
class CLocaleScope {
public:
	CLocaleScope() : previous_(uselocale(cLocale())) {}
	~CLocaleScope() { uselocale(previous_); }
	CLocaleScope(const CLocaleScope&) = delete;
	CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
	locale_t previous_;
};

}  // namespace

double readCNumber(const std::string& text)
{
	char* end = nullptr;
	double value = strtod_l(text.c_str(), &end, cLocale());
	return end == text.c_str() ? 0.0 : value;
}

std::string cNumberText(double value)
{
	char buffer[40];
	CLocaleScope scope;
	std::snprintf(buffer, sizeof buffer, "%.10g", value);
	return buffer;
}
