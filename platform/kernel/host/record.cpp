// The stand-in's record of a test: the kernel log, the faults it saw, the
// failures a test asked for, and the random bytes it handed out.
#include <sys/random.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/kernel/harness.h"
#include "platform/kernel/host/host.h"

namespace {

// One instance holds all of a test's observations, so assigning a fresh Record resets every part
// at once.
struct Record {
	std::string log;
	std::string faults;
	int faultCount = 0;
	std::map<std::string, int> failAt;  // service -> calls left until the failing one
	std::string randomTaken;
};

// The instance is built on first use, so it is ready however early the first log or fault arrives.
Record& record()
{
	static Record r;
	return r;
}

// One conversion of a printf format, from '%' up to and including its letter.
struct Conversion {
	// Kept whole, with stars and length letters, because it goes to snprintf unchanged.
	std::string directive;
	char letter = 0;
	int lengthLongs = 0;  // 1 for l, 2 for ll
	bool sizeT = false;
	bool half = false;
};

// Takes i at the '%' and returns the index just past the letter: for "%-08lx" the letter is 'x',
// lengthLongs is 1 and the result is i + 6. If the string ends early, the letter stays 0 and the
// index rests on the terminator, which ends the caller's loop.
size_t parseConversion(const char* fmt, size_t i, Conversion& c)
{
	size_t start = i++;
	while (fmt[i] && std::string("-+ #0").find(fmt[i]) != std::string::npos)
		i++;
	while (fmt[i] == '*' || (fmt[i] >= '0' && fmt[i] <= '9') || fmt[i] == '.')
		i++;
	while (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'z' || fmt[i] == 't' || fmt[i] == 'L') {
		c.lengthLongs += fmt[i] == 'l' || fmt[i] == 'L';
		c.sizeT |= fmt[i] == 'z' || fmt[i] == 't';
		c.half |= fmt[i] == 'h';
		i++;
	}
	c.letter = fmt[i];
	if (fmt[i])
		i++;
	c.directive.assign(fmt + start, i - start);
	return i;
}

// T must be the type the directive names, since snprintf reads it as a variadic argument. Results
// longer than 511 characters are cut.
template <typename T>
std::string formatOne(const std::string& directive, int stars, int* starValues, T value)
{
	char buf[512];
	if (stars == 2)
		std::snprintf(buf, sizeof buf, directive.c_str(), starValues[0], starValues[1], value);
	else if (stars == 1)
		std::snprintf(buf, sizeof buf, directive.c_str(), starValues[0], value);
	else
		std::snprintf(buf, sizeof buf, directive.c_str(), value);
	return buf;
}

// Walks the format once and takes arguments from ap strictly in the order C passes them, one
// conversion at a time.
std::string formatKernel(const char* fmt, va_list ap)
{
	std::string out;
	for (size_t i = 0; fmt[i];) {
		if (fmt[i] != '%') {
			out += fmt[i++];
			continue;
		}
		if (fmt[i + 1] == '%') {
			out += '%';
			i += 2;
			continue;
		}
		Conversion c;
		i = parseConversion(fmt, i, c);
		int stars = 0, starValues[2] = {0, 0};
		// Star widths and precisions precede the value in the argument list, so they must be
		// fetched before it.
		for (char ch : c.directive)
			if (ch == '*' && stars < 2)
				starValues[stars++] = va_arg(ap, int);
		switch (c.letter) {
		case 'p':
			if (fmt[i] == 'M') {  // %pM: a MAC address, colon separated
				const unsigned char* m = va_arg(ap, const unsigned char*);
				// Six pairs of digits, five colons and the terminator make 18.
				char buf[18];
				std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
				out += buf;
				i++;
			} else {
				out += formatOne(c.directive, stars, starValues, va_arg(ap, void*));
			}
			break;
		case 's':
			out += formatOne(c.directive, stars, starValues, va_arg(ap, const char*));
			break;
		case 'c':
			out += formatOne(c.directive, stars, starValues, va_arg(ap, int));
			break;
		case 'd':
		case 'i':
		case 'u':
		case 'x':
		case 'X':
		case 'o':
			// The type given to va_arg must match the width passed; char and short arguments
			// arrive promoted to int, so they share the last branch.
			if (c.lengthLongs >= 2)
				out += formatOne(c.directive, stars, starValues, va_arg(ap, long long));
			else if (c.lengthLongs == 1 || c.sizeT)
				out += formatOne(c.directive, stars, starValues, va_arg(ap, long));
			else
				out += formatOne(c.directive, stars, starValues, va_arg(ap, int));
			break;
		// An unknown letter is copied out as text and no value is taken for it.
		default:
			out += c.directive;
		}
	}
	return out;
}

}  // namespace

// Returns the full length even when the text is cut, as vsnprintf does: "hello" with size 4 stores
// "hel" and returns 5. With size 0 nothing is written.
extern "C" int kh_host_vformat(char* buf, unsigned long size, const char* fmt, va_list ap)
{
	std::string text = formatKernel(fmt, ap);
	if (size) {
		size_t n = text.size() < size - 1 ? text.size() : size - 1;
		text.copy(buf, n);
		buf[n] = 0;
	}
	return int(text.size());
}

extern "C" void kh_host_log(const char* text) { record().log += text; }

// The pointer holds only until the log next changes or is reset.
extern "C" const char* kh_log(void) { return record().log.c_str(); }

extern "C" void kh_log_clear(void) { record().log.clear(); }

// Formats with the host's own vsnprintf, so the kernel's %pM is not understood here. Each fault
// becomes one entry ended by a newline.
extern "C" void kh_host_fault(const char* fmt, ...)
{
	char buf[512];
	va_list ap;
	va_start(ap, fmt);
	std::vsnprintf(buf, sizeof buf, fmt, ap);
	va_end(ap);
	record().faults += buf;
	record().faults += '\n';
	record().faultCount++;
}

extern "C" int kh_fault_count(void) { return record().faultCount; }

extern "C" const char* kh_faults(void) { return record().faults.c_str(); }

// Counts from 1: with nth 3, two calls succeed and the third fails. Zero or less cancels a pending
// failure.
extern "C" void kh_fail_nth(const char* service, int nth)
{
	if (nth <= 0)
		record().failAt.erase(service);
	else
		record().failAt[service] = nth;
}

// Each query counts as one call of the service, so ask just once per call.
extern "C" int kh_host_should_fail(const char* service)
{
	auto it = record().failAt.find(service);
	if (it == record().failAt.end())
		return 0;
	if (--it->second > 0)
		return 0;
	// Removing the entry makes the failure happen once; later calls succeed again.
	record().failAt.erase(it);
	return 1;
}

// The kernel's random bytes come from the host's own random source, so that
// nothing a module draws can be foretold; a test reads them back afterwards.
extern "C" void kh_host_random(void* buf, int n)
{
	auto* out = static_cast<unsigned char*>(buf);
	size_t want = size_t(n > 0 ? n : 0), got = 0;
	// getrandom may return fewer bytes than asked or be interrupted, so the loop goes on until the
	// buffer is full.
	while (got < want) {
		ssize_t r = getrandom(out + got, want - got, 0);
		if (r < 0 && errno != EINTR) {
			kh_host_fault("the host's random source failed");
			// Zeros the rest so that the buffer, which is recorded below, has defined contents.
			std::memset(out + got, 0, want - got);
			break;
		}
		got += size_t(r > 0 ? r : 0);
	}
	record().randomTaken.append(reinterpret_cast<char*>(out), want);
}

// Returns the total recorded, not the number copied, so a result above size means the buffer held
// only the first part.
extern "C" unsigned long kh_random_taken(void* buf, unsigned long size)
{
	const std::string& t = record().randomTaken;
	unsigned long n = t.size() < size ? t.size() : size;
	t.copy(static_cast<char*>(buf), n);
	return t.size();
}

extern "C" void kh_host_reset_record(void) { record() = Record{}; }
