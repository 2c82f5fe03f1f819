// The terminal side of the context: the progress line redrawn in place, the
// prefixed messages, and the postlog that keeps a run's messages on flash.
#include "installer/installer.h"

#include "installer/router_paths.h"

#include "archive/package_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>

namespace installer {

namespace {

constexpr size_t kBarWidth = 76;  // label, " [", the bar and "]"
constexpr size_t kMessageSize = 256;
constexpr size_t kPostlogFill = 4096;

}  // namespace

Installer& Installer::instance()
{
	static Installer* context = new Installer;
	return *context;
}

void Installer::print(const std::string& text)
{
	std::fputs(text.c_str(), stdout);
	std::fflush(stdout);
}

void Installer::showProgress(const std::string& line)
{
	if (quiet || line == progressLine)
		return;
	// The cursor is hidden while the line is redrawn, on a terminal only: a
	// pipe or a file would keep the codes among the lines.
	static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
	std::string out = terminal ? "\x1b[?25l\r" : "\r";
	out += line;
	if (progressLine.size() > line.size())
		out.append(progressLine.size() - line.size(), ' ');
	out += terminal ? "\r\x1b[?25h" : "\r";
	print(out);
	progressLine = line;
}

void Installer::showProgressBar(zt::PackageReader& parts, const std::string& label)
{
	std::string line = label + " [";
	size_t width = line.size() < kBarWidth ? kBarWidth - line.size() : 0;
	uint64_t position = parts.partOffset();
	std::streampos within = parts.tellg();
	if (within != std::streampos(-1))
		position += uint64_t(std::streamoff(within));
	uint64_t total = parts.totalLength();
	// A damaged file header can give a total of 0 or one shorter than what is read.
	uint64_t filled = total == 0 ? 0 : std::min<uint64_t>(width, position * width / total);
	line.append(filled, '#');
	line.append(width - filled, ' ');
	line += "]";
	showProgress(line);
}

void Installer::message(const char* prefix, bool erasesProgress, const char* format, va_list args)
{
	if (erasesProgress)
		showProgress("");
	char text[kMessageSize];
	std::vsnprintf(text, sizeof text, format, args);
	if (quiet)
		return;
	std::string line = std::string(prefix) + text;
	if (!progressLine.empty())
		print("\r" + std::string(79, ' ') + "\r");
	print(line + "\n");
	if (!progressLine.empty())
		print(progressLine);
	messages.push_back(line);
}

void Installer::error(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	message("ERROR: ", true, format, args);
	va_end(args);
}

void Installer::warning(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	message("WARNING: ", false, format, args);
	va_end(args);
}

void Installer::inform(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	message("", true, format, args);
	va_end(args);
}

void Installer::loadPostlog()
{
	std::ifstream in(hostPath(kPostlog), std::ios::binary);
	std::string line;
	while (std::getline(in, line) && !in.eof())
		messages.push_back(line);
	in.close();
	// Zeros mark a postlog taken over by a run that has not yet written it back.
	std::ofstream out(hostPath(kPostlog), std::ios::binary | std::ios::trunc);
	out << std::string(kPostlogFill, '\0');
	out.close();
	postlogConsumed_ = true;
}

void Installer::savePostlog()
{
	std::ios::openmode mode = std::ios::binary;
	if (postlogConsumed_)
		mode |= std::ios::trunc;
	else if (messages.empty())
		return;
	else
		mode |= std::ios::app;
	std::ofstream out(hostPath(kPostlog), mode);
	::sync();
	for (const std::string& line : messages)
		out << line << "\n";
}

}  // namespace installer
