// Log streams: lines with their levels and topics, the stamped form a log
// file holds, the debug switch, and whole lines under concurrency.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/courier/clock.h"
#include "platform/courier/lstream.h"

namespace {

// What a sink made by logSinkTo wrote while run ran.
std::string writtenBySinkTo(const std::function<void()>& run)
{
	// The sink writes into an unnamed temporary file that is read back through the same stream.
	// Afterwards the sink is reset to the empty one, not to whatever was set before the call.
	std::FILE* file = std::tmpfile();
	zt::setLogSink(zt::logSinkTo(file));
	run();
	zt::setLogSink({});
	std::string text;
	// Going back to the start is also what the C library requires between writing to a stream and
	// reading from it.
	std::rewind(file);
	char buffer[512];
	for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
		text.append(buffer, n);
	std::fclose(file);
	return text;
}

TEST(Lstream, StampedLinesCarryUtcTimeWithMillisecondsAndTheLevel)
{
	struct Case {
		int64_t wallMs;
		zt::LogLevel level;
		std::string want;
	};
	// Level names are padded to five characters, so the text starts in the same column at each
	// level. The last case is one millisecond before the year 2000, where rounding up the
	// milliseconds would change the whole date.
	const Case cases[] = {
		{1700000000123, zt::LogLevel::Info, "2023-11-14T22:13:20.123Z INFO  text"},
		{1700000000000, zt::LogLevel::Debug, "2023-11-14T22:13:20.000Z DEBUG text"},
		{1798736400007, zt::LogLevel::Warning, "2026-12-31T17:00:00.007Z WARN  text"},
		{946684799999, zt::LogLevel::Error, "1999-12-31T23:59:59.999Z ERROR text"},
	};
	for (const Case& c : cases) {
		// The clock is not passed on: while this object lives, the stamping code takes its time
		// from it.
		zt::ManualClock clock(1000, c.wallMs);
		EXPECT_EQ(zt::stampedLogLine(c.level, "text"), c.want);
	}
}

TEST(Lstream, StampedLinesNameTheProgramOnceWhateverTheCallerWrote)
{
	zt::ManualClock clock(1000, 1700000000123);
	// The program name is global to the log, so it is cleared again below. The last check shows
	// that the prefix then disappears.
	zt::setLogProgram("talmord");
	std::string text = writtenBySinkTo([] {
		zt::logInfo({}, "serving 24");
		// The caller's own "bus: " is plain text to the sink: it stays, and the program name goes
		// in front of it.
		zt::lstream(zt::LogLevel::Warning, {4}) << "bus: a warning" << std::endl;
	});
	zt::setLogProgram("");
	EXPECT_EQ(text,
		"2023-11-14T22:13:20.123Z INFO  talmord: serving 24\n"
		"2023-11-14T22:13:20.123Z WARN  talmord: bus: a warning\n");
	EXPECT_EQ(zt::stampedLogLine(zt::LogLevel::Info, "text"), "2023-11-14T22:13:20.123Z INFO  text");
}

TEST(Lstream, TheFileSinkWritesDebugLinesOnlyWhileDebugIsOn)
{
	zt::ManualClock clock(1000, 1700000000123);
	// The debug switch outlives the test, so its value is kept here and put back at the end.
	bool before = zt::logDebugEnabled();
	// The same lines go through both ways of logging, the one-call functions and a temporary
	// stream ended by std::endl. The two runs differ just in the switch.
	auto logBoth = [] {
		zt::logDebug({}, "a debug line");
		zt::lstream(zt::LogLevel::Warning, {4}) << "a warning" << std::endl;
		zt::logInfo({}, "an info line");
	};
	zt::setLogDebug(false);
	EXPECT_EQ(writtenBySinkTo(logBoth),
		"2023-11-14T22:13:20.123Z WARN  a warning\n"
		"2023-11-14T22:13:20.123Z INFO  an info line\n");
	zt::setLogDebug(true);
	EXPECT_EQ(writtenBySinkTo(logBoth),
		"2023-11-14T22:13:20.123Z DEBUG a debug line\n"
		"2023-11-14T22:13:20.123Z WARN  a warning\n"
		"2023-11-14T22:13:20.123Z INFO  an info line\n");
	zt::setLogDebug(before);
}

TEST(Lstream, CaptureKeepsEachLinesLevelDebugIncluded)
{
	bool before = zt::logDebugEnabled();
	// With debug off the file sink would drop the "traced" line. The capture must hold it all the
	// same, so the switch does not filter what reaches a capture.
	zt::setLogDebug(false);
	zt::LogCapture capture;
	zt::logDebug({}, "traced");
	zt::logError({}, "failed");
	zt::lstream(zt::LogLevel::Warning, {4}) << "worked around" << std::endl;
	EXPECT_EQ(capture.lines(zt::LogLevel::Debug), (std::vector<std::string>{"traced"}));
	EXPECT_EQ(capture.lines(zt::LogLevel::Error), (std::vector<std::string>{"failed"}));
	EXPECT_EQ(capture.lines(zt::LogLevel::Warning), (std::vector<std::string>{"worked around"}));
	EXPECT_TRUE(capture.lines(zt::LogLevel::Info).empty());
	zt::setLogDebug(before);
}

TEST(Lstream, LinesCarryTheirStreamsTopics)
{
	zt::LogCapture capture;
	// A stream's topics are fixed when it is made. This one has two, so its line is found under 69
	// and under 1 alike, while lines() without a topic lists it once.
	zt::lstream probe(zt::LogLevel::Info, {69, 1});
	zt::lstream other(zt::LogLevel::Info, {2});
	probe << "probe " << 5 << " down" << std::endl;
	// Line breaks inside one write split it: this gives two captured lines, both with topic 2.
	other << "two lines\nin one write\n";
	// Without a line break the text stays in the stream. The checks below don't see it until
	// std::flush emits it as a line of its own.
	probe << "unfinished";
	EXPECT_EQ(capture.lines(), (std::vector<std::string>{"probe 5 down", "two lines", "in one write"}));
	EXPECT_EQ(capture.lines(69), (std::vector<std::string>{"probe 5 down"}));
	EXPECT_EQ(capture.lines(1), capture.lines(69));
	EXPECT_EQ(capture.lines(2), (std::vector<std::string>{"two lines", "in one write"}));
	EXPECT_TRUE(capture.lines(3).empty());
	probe << std::flush;
	EXPECT_EQ(capture.lines(69).back(), "unfinished");
	EXPECT_TRUE(capture.contains("one wri"));
	EXPECT_FALSE(capture.contains("absent"));
	capture.clear();
	EXPECT_TRUE(capture.lines().empty());
}

TEST(Lstream, UnfinishedLineIsEmittedWhenTheStreamEnds)
{
	zt::LogCapture capture;
	{
		// The inner scope is the point of the test: the stream's destructor has to emit the
		// pending text before the capture is read.
		zt::lstream log(zt::LogLevel::Info, {7});
		log << "last words";
	}
	EXPECT_EQ(capture.lines(7), (std::vector<std::string>{"last words"}));
}

TEST(Lstream, EmptyLinesAreKept)
{
	zt::LogCapture capture;
	zt::lstream log(zt::LogLevel::Info, {1});
	// The empty line between the two breaks is kept, but the break from std::endl just ends "b"
	// and adds no fourth, empty line.
	log << "a\n\nb" << std::endl;
	EXPECT_EQ(capture.lines(), (std::vector<std::string>{"a", "", "b"}));
}

TEST(Lstream, CaptureRestoresTheSinkBeforeIt)
{
	std::vector<std::string> outer;
	// The sink holds a reference to outer, so it must be reset before outer goes out of scope.
	zt::setLogSink([&](zt::LogLevel, const std::vector<uint32_t>&, const std::string& line) { outer.push_back(line); });
	{
		// The capture takes the sink's place while it lives, so "inside" never reaches outer. Its
		// destructor puts the earlier sink back, which "after" then shows.
		zt::LogCapture capture;
		zt::lstream(zt::LogLevel::Info, {1}) << "inside" << std::endl;
		EXPECT_TRUE(capture.contains("inside"));
	}
	zt::lstream(zt::LogLevel::Info, {1}) << "after" << std::endl;
	zt::setLogSink({});
	EXPECT_EQ(outer, (std::vector<std::string>{"after"}));
}

TEST(Lstream, ControlBytesStrayBytesAndLineSeparatorsAreEscapedAndUtf8KeptAsItIs)
{
	struct Case {
		std::string text;
		std::string want;
	};
	const Case cases[] = {
		{"plain name", "plain name"},
		{"dev\nforged line", "dev\\nforged line"},
		{"cr\r lf\n tab\t", "cr\\r lf\\n tab\\t"},
		{std::string("nul\0bell\x07", 9), "nul\\x00bell\\x07"},
		{"esc\x1b[31m del\x7f", "esc\\x1b[31m del\\x7f"},
		{"r\xc3\xa9seau \xe2\x82\xac \xf0\x9f\x93\xa1", "r\xc3\xa9seau \xe2\x82\xac \xf0\x9f\x93\xa1"},
		{"back\\slash", "back\\slash"},
		// Bytes that are no UTF-8: stray, cut short, overlong, a surrogate.
		{"stray \xff\xfe \x80", "stray \\xff\\xfe \\x80"},
		{"cut \xe2\x82", "cut \\xe2\\x82"},
		{"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
		{"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
		// Characters some readers break lines at.
		{"ls\xe2\x80\xa8ps\xe2\x80\xa9nel\xc2\x85", "ls\\u2028ps\\u2029nel\\u0085"},
	};
	zt::LogCapture capture;
	for (const Case& c : cases) {
		EXPECT_EQ(zt::escapeLogText(c.text), c.want) << c.want;
		// The raw text is passed here, not the escaped one, so this checks that logInfo escapes
		// its argument by itself with the same result.
		zt::logInfo({9}, "name " + c.text + " added");
	}
	std::vector<std::string> lines = capture.lines(9);
	// A line break that got through would split a name into two lines. The count also has to match
	// before the loop below may use one index for both lists.
	ASSERT_EQ(lines.size(), std::size(cases)) << "one line each";
	for (size_t i = 0; i < lines.size(); i++)
		EXPECT_EQ(lines[i], "name " + cases[i].want + " added");
}

TEST(Lstream, ALinesEndingBreaksAreDroppedAndItsInnerOnesKept)
{
	struct Case {
		const char* text;
		const char* want;
	};
	// The whole run of CR and LF at the end goes, in whatever mix: "two\nlines\r\n\n" loses three
	// characters and keeps its inner break. Text made of nothing else becomes empty.
	const Case cases[] = {
		{"no such module\n", "no such module"},
		{"550 no such user\r\n", "550 no such user"},
		{"two\nlines\r\n\n", "two\nlines"},
		{"\r\n", ""},
		{"", ""},
		{"plain", "plain"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(zt::withoutLineEnd(c.text), c.want) << c.text;
}

TEST(Lstream, EscapedTextInAStreamStaysOnItsLine)
{
	zt::LogCapture capture;
	zt::lstream log(zt::LogLevel::Info, {1});
	// A stream treats a newline as the end of a line, so outside text must be escaped before it is
	// written. A carriage return is no line end to the stream, which escapes it itself. The
	// backslash from the first escaping is not escaped again.
	log << "device " << zt::escapeLogText("a\nforged") << " down\r" << std::endl;
	EXPECT_EQ(capture.lines(), (std::vector<std::string>{"device a\\nforged down\\r"}));
}

// Each thread writes lines piece by piece; every captured line must be one
// thread's line, whole.
TEST(Lstream, ConcurrentWritersNeverInterleaveWithinALine)
{
	constexpr int threads = 8;
	constexpr int perThread = 500;
	zt::LogCapture capture;
	std::vector<std::thread> writers;
	for (int t = 0; t < threads; t++)
		writers.emplace_back([t] {
			// Each thread has its own stream and its own topic, 100 to 107. The sink behind them
			// is what they share, and the topic lets the lines be sorted out by writer afterwards.
			zt::lstream log(zt::LogLevel::Info, {uint32_t(100 + t)});
			for (int i = 0; i < perThread; i++)
				log << "writer " << t << ' ' << std::string(20, char('a' + t)) << " line " << i << '\n';
		});
	for (auto& w : writers)
		w.join();
	// Reading starts after all writers are joined. 8 threads with 500 lines each must give exactly
	// 4000, so a lost or split line shows here first.
	ASSERT_EQ(capture.lines().size(), size_t(threads * perThread));
	for (int t = 0; t < threads; t++) {
		std::vector<std::string> lines = capture.lines(uint32_t(100 + t));
		ASSERT_EQ(lines.size(), size_t(perThread));
		// Within one thread the order must hold as well. How the threads' lines mix with one
		// another is left open.
		for (int i = 0; i < perThread; i++) {
			std::string expected = "writer " + std::to_string(t) + ' ' + std::string(20, char('a' + t)) + " line " +
				std::to_string(i);
			ASSERT_EQ(lines[size_t(i)], expected);
		}
	}
}

}  // namespace
