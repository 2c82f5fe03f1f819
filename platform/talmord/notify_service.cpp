/*
 * Answers two commands that carry a text: one looks the text up as a script in an answers file and
 * returns the output found there, the other appends it to the notification log. notifyCommand
 * picks the helper by command number, and both helpers refuse a request without the text before
 * they touch a file. Nothing is kept between calls: the answers file is read anew for each script,
 * and the log is opened and closed for each line.
 */
#include "platform/talmord/notify_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/bedrock/paths.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/files.h"
#include "platform/talmord/script_answers.h"

namespace talmord {

namespace {

// How much of an unknown script an error reply shows.
constexpr size_t kScriptShown = 80;

zt::message runScript(const zt::message& request)
{
	if (!request.has(kNotifyText))
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no script (key 101)");
	std::string script = request.get<std::string>(kNotifyText);
	// A file that cannot be opened is no error of its own here: scriptedAnswer then gets an empty
	// text to search.
	std::ifstream in(zt::platformPath(kScriptAnswersPath), std::ios::binary);
	std::stringstream answers;
	answers << in.rdbuf();
	std::optional<std::string> output = scriptedAnswer(answers.str(), script);
	if (!output)
		return zt::errorMsg(zt::ERR_NOT_FOUND,
			"no scripted answer for \"" + zt::escapeLogText(script.substr(0, kScriptShown)) + "\"");
	zt::message reply;
	reply.insert(kScriptOutput, *output);
	return reply;
}

zt::message takeText(const zt::message& request)
{
	if (!request.has(kNotifyText))
		return zt::errorMsg(zt::ERR_BAD_ARGUMENT, "no text (key 101)");
	std::string error;
	if (!appendNotifyLine(zt::platformPath(kNotifyLogPath), request.get<std::string>(kNotifyText), &error))
		return zt::failedMsg(error);
	return {};
}

}  // namespace

bool appendNotifyLine(const std::string& path, const std::string& text, std::string* error)
{
	// ec is not looked at, since a folder that could not be made shows up as a failed open just
	// below.
	std::error_code ec;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
	int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	// One write of the whole line, so that lines of several writers never mix.
	std::string line = zt::escapeLogText(text) + '\n';
	// A failed open skips the write, and errno is put into words before close can change it.
	if (fd < 0 || !zt::writeAll(fd, line.data(), line.size())) {
		if (error)
			*error = "cannot write " + path + ": " + std::strerror(errno);
		if (fd >= 0)
			::close(fd);
		return false;
	}
	::close(fd);
	return true;
}

std::optional<zt::message> notifyCommand(const zt::message& request, uint32_t command)
{
	switch (command) {
	case kCmdRunScript:
		return runScript(request);
	case kCmdNotifyText:
		return takeText(request);
	default:
		return std::nullopt;
	}
}

}  // namespace talmord
