// The settings commands: export, import and vacuum as jobs around a stopped
// server, and the debug dump.
#include "server/settings/settings_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/courier/errors.h"
#include "platform/courier/keys.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/user_files.h"
#include "server/app/app.h"
#include "server/app/app_settings_holder.h"
#include "server/app/runtime_counters.h"
#include "server/backup/backup_jobs.h"
#include "server/backup/store_swap.h"

namespace {

bool within(const std::string& path, const std::string& directory)
{
	return !directory.empty() && (path == directory || path.rfind(directory + "/", 0) == 0);
}

// A backup file inside the store would be swept away with the old store by
// an import, or archived while it is being written by an export.
bool insideStore(const std::string& file, const std::string& dataDirectoryName)
{
	std::string dir = resolveDataDirectory(dataDirectoryName);
	if (dir.empty())
		return false;
	ImportPlaces places = importPlacesFor(dir);
	return within(file, places.dataDir) || within(file, places.staging) || within(file, places.replaced);
}

// What can be known about the file before the server is stopped for the
// job: an import's file must be a file that reads, an export's folder must
// exist and take files. "" when nothing is wrong yet.
std::string fileProblem(const std::string& file, bool readsFile)
{
	if (readsFile) {
		struct stat st {};
		if (::stat(file.c_str(), &st) != 0)
			return std::strerror(errno);
		if (!S_ISREG(st.st_mode))
			return "not a file";
		int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
		if (fd < 0)
			return std::strerror(errno);
		char byte;
		ssize_t got = ::read(fd, &byte, 1);
		int readError = errno;
		::close(fd);
		if (got < 0)
			return std::strerror(readError);
		if (got == 0)
			return "the file is empty";
		return "";
	}
	size_t slash = file.rfind('/');
	std::string folder = slash == std::string::npos || slash == 0 ? "/" : file.substr(0, slash);
	struct stat st {};
	if (::stat(folder.c_str(), &st) != 0)
		return "its folder: " + std::string(std::strerror(errno));
	if (!S_ISDIR(st.st_mode))
		return "its folder is not a directory";
	if (::access(folder.c_str(), W_OK | X_OK) != 0)
		return "its folder: " + std::string(std::strerror(errno));
	if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return "a directory has that name";
	return "";
}

}  // namespace

struct AppSettingsHolder::StoreCommand {
	const char* what;         // "export", "import", "vacuum"
	const char* workText;     // the job text of the work itself
	const char* badFileText;  // refusal of a file name; nullptr: no file
	bool readsFile;           // the file is read (import), else written
	void (*work)(App& app);
	void (*enableBack)(App& app);
};

zt::message AppSettingsHolder::cmdUnknown(const zt::message& request, uint32_t command)
{
	static const StoreCommand kStoreCommands[] = {
		{"export", "exporting", "bad export file", false, [](App& app) { app.exportBackup(); },
			[](App& app) { app.enableAfterStoreWork(); }},
		{"import", "importing", "bad import file", true, [](App& app) { app.runImport(); },
			[](App& app) { app.enableAfterImport(); }},
		{"vacuum", "vacuuming", nullptr, false, [](App& app) { app.vacuum(); },
			[](App& app) { app.enableAfterStoreWork(); }},
	};
	switch (command) {
	case SETTINGS_CMD_EXPORT:
		return queueStoreCommand(request, kStoreCommands[0]);
	case SETTINGS_CMD_IMPORT:
		return queueStoreCommand(request, kStoreCommands[1]);
	case SETTINGS_CMD_VACUUM:
		return queueStoreCommand(request, kStoreCommands[2]);
	case SETTINGS_CMD_DEBUG:
		return debug(request);
	case SETTINGS_CMD_COUNTERS:
		return runtimeCounters(app_.server());
	default:
		return SettingsHolder::cmdUnknown(request, command);
	}
}

zt::message AppSettingsHolder::queueStoreCommand(const zt::message& request, const StoreCommand& command)
{
	const std::string& busy = app_.record().currentJob;
	if (!busy.empty())
		return zt::failedMsg(busy);
	std::string file;
	if (command.badFileText) {
		const std::string name = request.get<std::string>(SETTINGS_ARG_PATH);
		// "bad import file NAME: the rule it broke".
		auto refuse = [&](const std::string& problem) {
			return zt::errorMsg(zt::ERR_BAD_ARGUMENT, refusedNameText(command.badFileText, name, problem));
		};
		// Only names inside the user-files area: no absolute paths, no "..".
		std::string refusal;
		file = zt::lookupUserFile(name, refusal);
		if (file.empty())
			return refuse(refusal);
		if (insideStore(file, app_.record().dataDirectory))
			return refuse("it lies in the data directory or beside it, where an import swaps the store");
		// Answered now, while the server still runs, rather than found by
		// the job after it has been stopped.
		std::string problem = fileProblem(file, command.readsFile);
		if (!problem.empty())
			return refuse(problem);
	}
	bool enabled = app_.record().enabled;
	std::string what = command.what;
	if (enabled)
		app_.post("disabling before " + what, [this] { app_.disable(); });
	app_.setTransferPath(file);
	app_.post(command.workText, [this, work = command.work] { work(app_); });
	if (enabled)
		app_.post("enabling back after " + what, [this, enableBack = command.enableBack] { enableBack(app_); });
	zt::message reply;
	reply.insert(zt::OBJ_ID, uint32_t{1});
	return reply;
}

zt::message AppSettingsHolder::debug(const zt::message& request)
{
	std::vector<uint32_t> path;
	if (request.kind(SETTINGS_ARG_PATH) == zt::FieldKind::U32Array)
		path = request.get<std::vector<uint32_t>>(SETTINGS_ARG_PATH);
	// Without a path a memory checker would be asked for a leak report;
	// outside one there is nothing to do.
	std::ostringstream dump;
	std::string failure = debugDump(app_.server(), path, request.get<uint32_t>(SETTINGS_ARG_OBJECT), dump);
	std::string file;
	if (failure.empty())
		file = writeDebugDumpFile(dump.str(), &failure);
	if (!failure.empty()) {
		zt::logWarning({}, "Server: debug dump failed: " + failure);
		app_.reportJobFailure("debug failed: " + failure);
	} else {
		zt::logInfo({}, "Server: debug dump written to " + file);
	}
	return {};
}
