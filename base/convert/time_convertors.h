// The server's clock functions and the shared text forms of numbers, times,
// durations, sizes and rates; the time convertors themselves (date, interval,
// age, time ticks, bit rate) are made through factories.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

class IConvertor;

// --- clock ---
// All of them read the process clock (platform/courier/clock.h), so a test's
// ManualClock moves them.
uint64_t monotonicUs();  // monotonic microseconds (millisecond resolution)
uint32_t monotonicMs();  // monotonic milliseconds, wrapping at 2^32
uint32_t nowSeconds();   // wall-clock seconds since 1970-01-01 UTC

// Times are u32 seconds, as the device keeps them in its signed 32-bit time_t:
// a value of 2^31 or more is a time before 1970 (4294967295 is 1969-12-31
// 23:59:59). Both functions work in UTC.
bool toUtcTm(uint32_t time, std::tm& out);
// "%H:%M:%S" when reference falls on the same day, "%b/%d %H:%M:%S" in the same
// year, else (and always for reference 0) "%b/%d/%Y %H:%M:%S"; C-locale months.
std::string formatTime(uint32_t time, uint32_t reference = 0);

// --- text forms ---
// base 16 "%x", 8 "%o", 2 binary digits without leading zeros (0 gives ""),
// anything else "%u".
std::string toBaseText(uint32_t value, uint32_t base);
std::string toDecimalText(int32_t value);
std::string u64ToText(uint64_t value);
// "%G"; the largest double, the marker of a missing chart value, gives "".
std::string doubleToText(double value);

// Seconds as [Nd ]HH:MM:SS. The day count appears from two days on, or at one
// day with a remainder: exactly one day is 24:00:00.
std::string durationToText(uint32_t seconds);
// Seconds as [Nd ]HH:MM:SS with the day count from one whole day on.
std::string uptimeToText(uint32_t seconds);
// Hundredths of a second as [Nd ]HH:MM:SS.hh.
std::string timeTicksToText(uint32_t hundredths);
// "4999 B", "4.9 kB", "4.7 MB", "4.6 GB": 1024-based units, truncated tenths.
std::string bytesToText(uint64_t bytes);
// "999 bps", "1.5 kbps", "2.5 Mbps", "1E+03 Gbps": decimal units, 3 digits.
std::string bitrateToText(double bitsPerSecond);

// --- intervals ---
// Reads a duration typed by a user: a plain number of seconds, or
// H:MM:SS, either optionally after a day count ("2d 30", "1d 01:00:00",
// "2d"). Minutes and seconds are at most 59; no fraction is read. The result
// is unit x seconds (unit: stored steps per second), modulo 2^32.
bool parseInterval(const std::string& text, uint32_t unit, uint32_t& result);
// An interval convertor accepting only [minimum; maximum] stored steps.
IConvertor* newIntervalConvertor(uint32_t unit, uint32_t minimum, uint32_t maximum);
