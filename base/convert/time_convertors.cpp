#include "base/convert/time_convertors.h"

#include <cctype>
#include <cfloat>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "base/convert/factories.h"
#include "base/convert/scalar_convertors.h"
#include "base/object/check.h"
#include "platform/courier/clock.h"
#include "platform/courier/runner.h"

namespace {

constexpr uint32_t kDay = 86400;  // seconds

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <class... Args>
std::string format(const char* pattern, Args... args)
{
	char buf[128];
	std::snprintf(buf, sizeof buf, pattern, args...);
	return buf;
}

// One number of an interval text, read as strtoul reads a whole piece:
// leading white space, one sign ('-' negates modulo 2^32), digits, and
// nothing after them. An empty piece is 0; a piece past 32 bits is refused.
bool readPiece(std::string_view piece, uint32_t& out)
{
	if (piece.empty()) {
		out = 0;
		return true;
	}
	size_t i = 0;
	while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i])))
		i++;
	bool negative = false;
	if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
		negative = piece[i++] == '-';
	if (i == piece.size())
		return false;
	uint64_t v = 0;
	for (; i < piece.size(); i++) {
		if (piece[i] < '0' || piece[i] > '9')
			return false;
		v = v * 10 + uint64_t(piece[i] - '0');
		if (v > 0xffffffffu)
			return false;
	}
	out = negative ? 0u - uint32_t(v) : uint32_t(v);
	return true;
}

// --- convertors ---

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian
// calendar (month 1 to 12).
int64_t daysToMonth(int64_t year, int64_t month)
{
	year -= month <= 2;
	const int64_t era = (year >= 0 ? year : year - 399) / 400;
	const int64_t yearOfEra = year - era * 400;
	const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
	return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

// Only the numeric form "M/D/YYYY h:m:s" is read (the text formatTime writes
// names the month). Fields out of range carry over as timegm does. Counted
// here in 64 bits rather than by timegm: a 32-bit time_t (the device's) has
// no value past 2038, where the u32 seconds go on until 2106.
bool readDate(const std::string& text, uint32_t& out)
{
	uint32_t f[6];
	if (scanNumbers(text, "%u/%u/%u %u:%u:%u", f) != 6)
		return false;
	int64_t month = int64_t(int(f[0])) - 1;  // from 0; carried into the year
	int64_t year = int64_t(int(f[2])) + (month >= 0 ? month / 12 : (month - 11) / 12);
	month -= (year - int64_t(int(f[2]))) * 12;
	int64_t days = daysToMonth(year, month + 1) + int(f[1]) - 1;
	int64_t seconds = days * kDay + int64_t(int(f[3])) * 3600 + int64_t(int(f[4])) * 60 + int(f[5]);
	out = uint32_t(uint64_t(seconds));
	return true;
}

// "[Nd ]h:m:s.hh" in hundredths, each field after the day count at most two
// digits, none of them limited to a range.
bool readTimeTicks(const std::string& text, uint32_t& out)
{
	uint32_t f[5] = {};
	if (scanNumbers(text, "%ud %2u:%2u:%2u.%2u", f) != 5) {
		f[0] = 0;
		if (scanNumbers(text, "%2u:%2u:%2u.%2u", std::span<uint32_t>(f + 1, 4)) != 4)
			return false;
	}
	out = f[0] * 8640000u + f[1] * 360000u + f[2] * 6000u + f[3] * 100u + f[4];
	return true;
}

// A u32 field written by show and read back by read; 0 is "not set".
class ParsedU32Convertor final : public IConvertor {
public:
	using Show = std::string (*)(uint32_t value);
	using Read = bool (*)(const std::string& text, uint32_t& out);
	ParsedU32Convertor(Show show, Read read, const char* name) : show_(show), read_(read), name_(name) {}

	std::string toText(const void* value) const override { return show_(as<uint32_t>(value)); }

	void fromText(void* value, const std::string& text) const override
	{
		uint32_t v;
		if (read_(text, v))
			as<uint32_t>(value) = v;
	}

	bool isValid(const std::string& text) const override
	{
		uint32_t v;
		return read_(text, v);
	}

	bool isSet(const void* value) const override { return as<uint32_t>(value) != 0; }
	void unset(void* value) const override { as<uint32_t>(value) = 0; }
	std::string describe() const override { return name_; }
	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }

private:
	Show show_;
	Read read_;
	const char* name_;
};

class IntervalConvertor final : public IConvertor {
public:
	IntervalConvertor(uint32_t unit, uint32_t minimum, uint32_t maximum)
		: unit_(unit), minimum_(minimum), maximum_(maximum)
	{
	}

	std::string toText(const void* value) const override { return text(as<uint32_t>(value)); }

	void fromText(void* value, const std::string& text) const override
	{
		uint32_t v;
		if (parseInterval(text, unit_, v))
			as<uint32_t>(value) = v;
	}

	bool isValid(const std::string& text) const override
	{
		uint32_t v;
		return parseInterval(text, unit_, v) && v >= minimum_ && v <= maximum_;
	}

	bool isSet(const void* value) const override { return as<uint32_t>(value) != 0; }
	void unset(void* value) const override { as<uint32_t>(value) = 0; }
	std::string describe() const override
	{
		return "time interval in range [" + text(minimum_) + ";" + text(maximum_) + "]";
	}
	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }

private:
	std::string text(uint32_t steps) const { return durationToText(steps / unit_) + fractionText(steps, unit_); }

	uint32_t unit_;  // stored steps per second
	uint32_t minimum_;
	uint32_t maximum_;
};

// Output only: the time since a moment, told anew every second to whoever
// listens on its change signal.
class AgeConvertor final : public IConvertor {
public:
	static constexpr uint32_t kNoTime = 0xffffffff;  // the time is not known: shown empty
	AgeConvertor() : signal_(new ChangeSignal), tick_([this] { onTick(); }) {}

	std::string toText(const void* value) const override
	{
		uint32_t then = as<uint32_t>(value);
		if (then == kNoTime)
			return {};
		uint32_t now = nowSeconds();
		return uptimeToText(now >= then ? now - then : then - now);
	}

	bool isSet(const void* value) const override { return as<uint32_t>(value) != kNoTime; }
	std::string describe() const override { return "age"; }
	bool less(const void* a, const void* b) const override { return as<uint32_t>(a) < as<uint32_t>(b); }

	// Asking for the signal starts the ticks: the first at the runner's next
	// turn, then one a second while anybody listens.
	ChangeSignal* choices() const override
	{
		if (!tick_.isActive())
			tick_.start(std::chrono::milliseconds(0));
		return signal_.get();
	}

private:
	void onTick() const
	{
		// A listener may drop the last holder of this convertor while it is told.
		ref<IConvertor> keep(refCount() ? const_cast<AgeConvertor*>(this) : nullptr);
		signal_->emit(0);
		if (signal_->subscriberCount() > 0)
			tick_.start(std::chrono::seconds(1));
	}

	ref<ChangeSignal> signal_;
	mutable zt::Timer tick_;
};

class BitrateConvertor final : public IConvertor {
public:
	std::string toText(const void* value) const override { return bitrateToText(double(as<uint64_t>(value))); }
	bool isSet(const void* value) const override { return as<uint64_t>(value) != 0; }
	std::string describe() const override { return "bitrate"; }
	bool less(const void* a, const void* b) const override { return as<uint64_t>(a) < as<uint64_t>(b); }
};

}  // namespace

// --- clock ---

uint64_t monotonicUs() { return zt::clock().monotonicMs() * 1000; }
uint32_t monotonicMs() { return uint32_t(zt::clock().monotonicMs()); }
uint32_t nowSeconds() { return uint32_t(zt::wallSeconds()); }

bool toUtcTm(uint32_t time, std::tm& out)
{
	// The device's time_t is signed 32-bit.
	time_t t = int32_t(time);
	return gmtime_r(&t, &out) != nullptr;
}

std::string formatTime(uint32_t time, uint32_t reference)
{
	std::tm tm{};
	if (!toUtcTm(time, tm) || tm.tm_mon < 0 || tm.tm_mon > 11)
		return {};
	std::tm ref{};
	bool hasRef = reference != 0 && toUtcTm(reference, ref);
	// Month names written here, not by strftime, so that no locale changes them.
	if (hasRef && ref.tm_year == tm.tm_year && ref.tm_mon == tm.tm_mon && ref.tm_mday == tm.tm_mday)
		return format("%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
	if (hasRef && ref.tm_year == tm.tm_year)
		return format("%s/%02d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
	return format("%s/%02d/%d %02d:%02d:%02d", kMonths[tm.tm_mon], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
		tm.tm_sec);
}

// --- text forms ---

std::string toBaseText(uint32_t value, uint32_t base)
{
	switch (base) {
	case 16:
		return format("%x", value);
	case 8:
		return format("%o", value);
	case 2: {
		std::string text;
		for (; value; value >>= 1)
			text.insert(text.begin(), char('0' + (value & 1)));
		return text;
	}
	default:
		return format("%u", value);
	}
}

std::string toDecimalText(int32_t value) { return format("%d", value); }
std::string u64ToText(uint64_t value) { return format("%" PRIu64, value); }

std::string doubleToText(double value)
{
	if (value == DBL_MAX)
		return {};
	return format("%G", value);
}

std::string durationToText(uint32_t seconds)
{
	uint32_t days = seconds / kDay;
	uint32_t rest = seconds % kDay;
	std::string text;
	uint32_t hours = rest / 3600;
	if (days >= 2 || (days == 1 && rest != 0))
		text = format("%ud ", days);
	else if (days == 1)
		hours = 24;  // exactly one day reads 24:00:00
	return text + format("%2.2u:%2.2u:%2.2u", hours, rest / 60 % 60, rest % 60);
}

std::string uptimeToText(uint32_t seconds)
{
	std::string text = seconds >= kDay ? format("%ud ", seconds / kDay) : std::string();
	uint32_t rest = seconds % kDay;
	return text + format("%02u:%02u:%02u", rest / 3600, rest / 60 % 60, rest % 60);
}

std::string timeTicksToText(uint32_t hundredths)
{
	constexpr uint32_t dayTicks = kDay * 100;
	std::string text = hundredths >= dayTicks ? format("%ud ", hundredths / dayTicks) : std::string();
	uint32_t rest = hundredths % dayTicks;
	return text + format("%02u:%02u:%02u.%02u", rest / 360000, rest / 6000 % 60, rest / 100 % 60, rest % 100);
}

std::string bytesToText(uint64_t bytes)
{
	// Printed as 64-bit numbers: a count handed to "%u" would be cut to 32 bits
	// (or worse, read with the wrong width).
	if (bytes < 5000)
		return format("%" PRIu64 " B", bytes);
	if (bytes < 5000000)
		return format("%" PRIu64 ".%1" PRIu64 " kB", bytes / 1024, bytes / 102 % 10);
	if (bytes < 5000000000ull)
		return format("%" PRIu64 ".%1" PRIu64 " MB", bytes / 1048576, bytes / 104857 % 10);
	return format("%" PRIu64 ".%1" PRIu64 " GB", bytes / 1073741824, bytes / 107374182 % 10);
}

std::string bitrateToText(double bitsPerSecond)
{
	if (bitsPerSecond < 1000)
		return format("%.3G bps", bitsPerSecond);
	if (bitsPerSecond < 1000000)
		return format("%.3G kbps", bitsPerSecond / 1000);
	if (bitsPerSecond < 1000000000)
		return format("%.3G Mbps", bitsPerSecond / 1000000);
	return format("%.3G Gbps", bitsPerSecond / 1000000000);
}

// --- intervals ---

bool parseInterval(const std::string& text, uint32_t unit, uint32_t& result)
{
	std::string_view rest(text);
	uint32_t days = 0;
	size_t mark = text.find_first_of("d ");
	if (mark != std::string::npos) {
		if (!readPiece(rest.substr(0, mark), days))
			return false;
		// The rest follows the mark and one blank after it, if there is one:
		// "2d" has no rest and "1d01:00:00" keeps all of its hours.
		size_t from = mark + 1;
		if (from < text.size() && text[from] == ' ')
			from++;
		rest = rest.substr(from);
	}
	uint32_t seconds;
	size_t colon = rest.find(':');
	if (colon == std::string_view::npos) {
		// Days before a plain number count too: "2d 30" is two days and 30 seconds.
		if (!readPiece(rest, seconds))
			return false;
		result = unit * (days * kDay + seconds);
		return true;
	}
	size_t second = rest.find(':', colon + 1);
	if (second == std::string_view::npos)
		return false;
	uint32_t h, m, s;
	if (!readPiece(rest.substr(0, colon), h) || !readPiece(rest.substr(colon + 1, second - colon - 1), m) ||
		!readPiece(rest.substr(second + 1), s) || m > 59 || s > 59)
		return false;
	// Wraps modulo 2^32, as the stored u32 does.
	result = unit * (((days * 24 + h) * 60 + m) * 60 + s);
	return true;
}

// --- factories ---

IConvertor* newIntervalConvertor(uint32_t unit, uint32_t minimum, uint32_t maximum)
{
	WDX_ASSERT(unit >= 1);
	return new IntervalConvertor(unit, minimum, maximum);
}

IConvertor* newIntervalConvertor(uint32_t unit) { return newIntervalConvertor(unit, 0, 0xffffffffu); }
IConvertor* newDateConvertor()
{
	return new ParsedU32Convertor([](uint32_t time) { return formatTime(time); }, readDate, "date");
}
IConvertor* newAgeConvertor() { return new AgeConvertor; }
IConvertor* newTimeTicksConvertor() { return new ParsedU32Convertor(timeTicksToText, readTimeTicks, "timeticks"); }
IConvertor* newBitrateConvertor() { return new BitrateConvertor; }
