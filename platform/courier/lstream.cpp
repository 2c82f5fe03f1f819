#include "platform/courier/lstream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/bedrock/hex.h"
#include "platform/courier/clock.h"
#include "platform/courier/log_rotation.h"

namespace zt {

const char* logLevelName(LogLevel level)
{
	switch (level) {
	case LogLevel::Debug:
		return "DEBUG";
	case LogLevel::Info:
		return "INFO";
	case LogLevel::Warning:
		return "WARN";
	case LogLevel::Error:
		return "ERROR";
	}
	return "?";
}

namespace {

std::atomic<bool>& debugSwitch()
{
	static std::atomic<bool> on{[] {
		const char* value = std::getenv("WARDEX_DEBUG");
		return value && std::strcmp(value, "1") == 0;
	}()};
	return on;
}

}  // namespace

bool logDebugEnabled() { return debugSwitch().load(std::memory_order_relaxed); }

void setLogDebug(bool on) { debugSwitch().store(on); }

namespace {

// Written once by main before any thread logs; read by every line after.
std::string& programPrefix()
{
	// Never destroyed: streams in static objects may log during exit.
	static std::string* prefix = new std::string;
	return *prefix;
}

}  // namespace

void setLogProgram(const std::string& name) { programPrefix() = name.empty() ? "" : name + ": "; }

std::string stampedLogLine(LogLevel level, const std::string& line)
{
	std::string name = logLevelName(level);
	name.resize(5, ' ');
	return utcStamp(clock().wallMs()) + ' ' + name + ' ' + programPrefix() + line;
}

LogSink logSinkTo(std::FILE* stream)
{
	uint64_t limit = logFileLimit();
	return [stream, limit](LogLevel level, const std::vector<uint32_t>&, const std::string& line) {
		if (level == LogLevel::Debug && !logDebugEnabled())
			return;
		// One fwrite per line keeps the line whole against other stdio users too.
		std::string out = stampedLogLine(level, line) + '\n';
		std::fwrite(out.data(), 1, out.size(), stream);
		std::fflush(stream);
		rotateFullLogFile(stream, limit);
	};
}

namespace {

struct SinkHolder {
	std::mutex mutex;
	LogSink sink = logSinkTo(stdout);
};

SinkHolder& holder()
{
	// Never destroyed: streams in static objects may log during exit.
	static SinkHolder* h = new SinkHolder;
	return *h;
}

// Swaps in a sink and returns the one in force before.
LogSink exchangeSink(LogSink sink)
{
	SinkHolder& h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	LogSink previous = std::move(h.sink);
	h.sink = sink ? std::move(sink) : logSinkTo(stdout);
	return previous;
}

}  // namespace

void setLogSink(LogSink sink) { exchangeSink(std::move(sink)); }

void logLine(LogLevel level, const std::vector<uint32_t>& topics, const std::string& line)
{
	std::string escaped = escapeLogText(line);
	SinkHolder& h = holder();
	std::lock_guard<std::mutex> lock(h.mutex);
	h.sink(level, topics, escaped);
}

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The length of the well-formed UTF-8 character at the start of text (2 to
// 4 bytes), or 0 when its bytes are not one: a stray continuation byte, a
// cut sequence, an overlong form, a surrogate or a value beyond U+10FFFF.
size_t utf8Length(std::string_view text)
{
	auto at = [&](size_t i) { return i < text.size() ? uint8_t(text[i]) : 0u; };
	auto continuation = [&](size_t i, unsigned low = 0x80, unsigned high = 0xbf) {
		return at(i) >= low && at(i) <= high;
	};
	unsigned lead = at(0);
	if (lead >= 0xc2 && lead <= 0xdf)
		return continuation(1) ? 2 : 0;
	if (lead >= 0xe0 && lead <= 0xef) {
		unsigned low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
		return continuation(1, low, high) && continuation(2) ? 3 : 0;
	}
	if (lead >= 0xf0 && lead <= 0xf4) {
		unsigned low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
		return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
	}
	return 0;
}

// Characters that readers take for the end of a line although they are no
// byte below 0x20: the C1 controls (NEL among them) and the line and
// paragraph separators. Their code point, or 0.
unsigned lineBreakingCharacter(std::string_view character)
{
	auto b = [&](size_t i) { return unsigned(uint8_t(character[i])); };
	if (character.size() == 2 && b(0) == 0xc2 && b(1) <= 0x9f)
		return b(1);
	if (character.size() == 3 && b(0) == 0xe2 && b(1) == 0x80 && (b(2) == 0xa8 || b(2) == 0xa9))
		return 0x2000 | (b(2) - 0x80);
	return 0;
}

void appendCodePoint(std::string& out, unsigned code)
{
	static const char digits[] = "0123456789abcdef";
	out += "\\u";
	for (int shift = 12; shift >= 0; shift -= 4)
		out += digits[(code >> shift) & 0xf];
}

}  // namespace

std::string_view withoutLineEnd(std::string_view text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
		text.remove_suffix(1);
	return text;
}

std::string escapeLogText(std::string_view text)
{
	if (std::all_of(text.begin(), text.end(), [](char c) { return !isControl(uint8_t(c)) && uint8_t(c) < 0x80; }))
		return std::string(text);
	std::string out;
	out.reserve(text.size() + 16);
	appendLogEscaped(out, text);
	return out;
}

void appendLogEscaped(std::string& out, std::string_view text)
{
	for (size_t i = 0; i < text.size();) {
		auto c = uint8_t(text[i]);
		if (c >= 0x80) {
			size_t length = utf8Length(text.substr(i));
			if (length == 0) {
				out += "\\x";
				appendHexByte(out, c);
				i++;
			} else if (unsigned code = lineBreakingCharacter(text.substr(i, length))) {
				appendCodePoint(out, code);
				i += length;
			} else {
				out.append(text.substr(i, length));
				i += length;
			}
			continue;
		}
		i++;
		if (!isControl(c)) {
			out += char(c);
			continue;
		}
		switch (c) {
		case '\n':
			out += "\\n";
			break;
		case '\r':
			out += "\\r";
			break;
		case '\t':
			out += "\\t";
			break;
		default:
			out += "\\x";
			appendHexByte(out, c);
		}
	}
}

// --- LogBuffer ---

LogBuffer::~LogBuffer()
{
	if (!line_.empty())
		emit();
}

void LogBuffer::emit()
{
	logLine(level_, topics_, line_);
	line_.clear();
}

LogBuffer::int_type LogBuffer::overflow(int_type c)
{
	if (traits_type::eq_int_type(c, traits_type::eof()))
		return traits_type::not_eof(c);
	char ch = traits_type::to_char_type(c);
	if (ch == '\n')
		emit();
	else
		line_ += ch;
	return c;
}

std::streamsize LogBuffer::xsputn(const char* s, std::streamsize n)
{
	const char* end = s + n;
	while (s < end) {
		const char* nl = std::find(s, end, '\n');
		line_.append(s, nl);
		if (nl == end)
			break;
		emit();
		s = nl + 1;
	}
	return n;
}

int LogBuffer::sync()
{
	if (!line_.empty())
		emit();
	return 0;
}

// --- lstream ---

lstream::lstream(LogLevel level, std::vector<uint32_t> topics)
	: std::ostream(nullptr), buffer_(level, std::move(topics))
{
	rdbuf(&buffer_);
}

lstream::~lstream()
{
	// The buffer emits a last unfinished line as it goes; detach first so the
	// ostream base never sees a destroyed buffer.
	rdbuf(nullptr);
}

// --- LogCapture ---

LogCapture::LogCapture()
{
	previous_ = exchangeSink([this](LogLevel level, const std::vector<uint32_t>& topics, const std::string& line) {
		std::lock_guard<std::mutex> lock(mutex_);
		entries_.push_back(Entry{level, topics, line});
	});
}

LogCapture::~LogCapture() { exchangeSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::string> out;
	for (const Entry& e : entries_)
		out.push_back(e.line);
	return out;
}

std::vector<std::string> LogCapture::lines(uint32_t topic) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::string> out;
	for (const Entry& e : entries_)
		if (std::find(e.topics.begin(), e.topics.end(), topic) != e.topics.end())
			out.push_back(e.line);
	return out;
}

std::vector<std::string> LogCapture::lines(LogLevel level) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::vector<std::string> out;
	for (const Entry& e : entries_)
		if (e.level == level)
			out.push_back(e.line);
	return out;
}

std::string LogCapture::text() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	std::string out;
	for (const Entry& e : entries_)
		out += e.line + '\n';
	return out;
}

bool LogCapture::contains(const std::string& text) const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return std::any_of(entries_.begin(), entries_.end(),
		[&](const Entry& e) { return e.line.find(text) != std::string::npos; });
}

void LogCapture::clear()
{
	std::lock_guard<std::mutex> lock(mutex_);
	entries_.clear();
}

}  // namespace zt
