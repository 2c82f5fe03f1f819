// SrvFiles: the start-up scan, the adding and refreshing of entries found on
// disk, the watcher's events, and the removal of files with their objects.
#include "server/files/server_files.h"

#include <sys/stat.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <istream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "base/convert/scalar_convertors.h"
#include "base/object/check.h"
#include "base/schema/common.h"
#include "base/schema/file_path.h"
#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/plain_file.h"
#include "platform/kitbag/version.h"
#include "server/diagnostics/diagnostics.h"
#include "server/files/dir_reader.h"
#include "server/files/file_entries.h"
#include "server/files/filetool.h"
#include "server/files/package_info.h"
#include "server/log/source_log.h"

namespace {

constexpr uint32_t kPackageKind = 6;  // FileTypeEnum "package"
constexpr const char* kCannotRemove = "could not remove file";
constexpr const char* kCannotRename = "could not rename file";
// The first folder of the package's own files ("files/default"), which
// belong to the package, not to the users.
constexpr std::string_view kPackagedFolder = "default";

// The object model's files folder, ending in '/'; empty until the data
// directory is set.
std::string filesDirectory()
{
	Common* common = Common::current();
	return common ? common->filesFolder().path() : std::string();
}

// Kinds by extension (FileTypeEnum values; "tgz" is one past the named ones).
struct KindByExtension {
	std::string_view extension;
	uint32_t kind;
};
constexpr KindByExtension kKinds[] = {
	{"bmp", 1},
	{"jpe", 1},
	{"jpg", 1},
	{"jpeg", 1},
	{"gif", 1},
	{"ico", 1},
	{"png", 1},
	{"svg", 1},
	{"svgz", 1},
	{"wav", 2},
	{"tpk", 6},
	{"mib", 9},
	{"txt", 9},
	{"pdf", 10},
	{"ttf", 12},
	{"xml", 4},
	{"tgz", 14},
	{"log", 5},
};

using zt::LogLevel;

// The File kind of a file by the extension after the last "." of its name
// (case counts; a name without "." is taken whole).
uint32_t kindByName(const std::string& path)
{
	std::string name = path.substr(path.rfind('/') + 1);
	size_t dot = name.rfind('.');
	std::string_view extension = dot == std::string::npos ? std::string_view(name)
														  : std::string_view(name).substr(dot + 1);
	for (const KindByExtension& k : kKinds)
		if (k.extension == extension)
			return k.kind;
	return 0;
}

// The real path of path, "" when it cannot be resolved.
std::string resolved(const std::string& path)
{
	char* real = ::realpath(path.c_str(), nullptr);
	if (!real)
		return {};
	std::string text = real;
	::free(real);
	return text;
}

bool isBelow(const std::string& path, const std::string& folder)
{
	return !folder.empty() && (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0);
}

// Whether the link at path names something in the files area.
bool leadsInside(const std::string& path, const std::string& filesFolder)
{
	std::string target = resolved(path);
	return !target.empty() &&
		(isBelow(target, resolved(filesFolder)) ||
			isBelow(target, resolved(filesFolder + std::string(kPackagedFolder))));
}

EntryOnDisk diskState(const std::string& path, const std::string& filesFolder)
{
	EntryOnDisk d;
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return d;
	d.ok = true;
	d.link = S_ISLNK(st.st_mode);
	if (d.link) {
		struct stat target;
		if (leadsInside(path, filesFolder) && ::stat(path.c_str(), &target) == 0) {
			st = target;
		} else {
			d.leadsOut = true;
			// A link to a folder shows as a folder, as it always did; it is
			// never descended either way.
			d.folder = ::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
			d.size = 0;
			d.changed = uint32_t(st.st_ctime);
			d.modified = uint32_t(st.st_mtime);
			d.kind = d.folder ? File::kDirectory : kindByName(path);
			return d;
		}
	}
	d.folder = S_ISDIR(st.st_mode);
	d.plain = d.folder || S_ISREG(st.st_mode);
	d.size = d.folder ? 0 : uint32_t(uint64_t(st.st_size));
	d.changed = uint32_t(st.st_ctime);
	d.modified = uint32_t(st.st_mtime);
	d.kind = d.folder ? File::kDirectory : kindByName(path);
	return d;
}

// Whether some existing part of relative below base, before its last one,
// is a symbolic link: a path that would reach out of the files tree.
bool leadsThroughLink(const std::string& base, const std::string& relative)
{
	size_t slash = relative.find('/');
	while (slash != std::string::npos) {
		if (isSymlink(base + relative.substr(0, slash)))
			return true;
		slash = relative.find('/', slash + 1);
	}
	return false;
}

// Whether a path below the files folder lies in the package's own files.
bool isPackaged(const std::string& relative)
{
	std::string_view first = std::string_view(relative).substr(0, relative.find('/'));
	return first == kPackagedFolder;
}

// Whether the entry name of folder parentId is the package's own folder.
bool isPackagedFolder(uint32_t parentId, const std::string& name)
{
	return parentId == BADID && name == kPackagedFolder;
}

// A FIFO, socket or device in the files folder gets no object: reading it
// could wait for ever (a FIFO's open waits for a writer) or act on a device.
void passOver(const std::string& prefix, const std::string& path)
{
	sayPlain(LogLevel::Warning, prefix + "passed over " + path + ": not a plain file or folder");
}

}  // namespace

uint32_t fileKind(const std::string& path) { return isDirectory(path) ? File::kDirectory : kindByName(path); }

SrvFiles::SrvFiles() : entries_(std::make_unique<FileEntries>(*this)) {}

SrvFiles::~SrvFiles() { notifier_.reset(); }

std::string SrvFiles::fullNameOf(const File& file) const
{
	std::string path = file.name;
	const File* at = &file;
	// A chain of more folders than the map holds has gone round in a circle
	// (a folder set inside its own subfolder).
	for (size_t folders = 0; at->parentID != BADID; folders++) {
		const File* parent = find(at->parentID);
		if (!parent || parent == &file || folders >= size())
			return {};
		path = parent->name + "/" + path;
		at = parent;
	}
	// An entry whose top folder has no name is nowhere.
	return at->name.empty() ? std::string() : path;
}

std::optional<std::string> SrvFiles::pathRefusal(const File& file) const
{
	const File* at = &file;
	for (size_t folders = 0;; folders++) {
		if (std::optional<std::string> refusal = entryNameRefusal(at->name))
			return at == &file ? *refusal : "its folder \"" + at->name + "\": " + *refusal;
		if (at->parentID == BADID || folders >= size())
			return std::nullopt;
		at = find(at->parentID);
		if (!at || at == &file)
			return std::nullopt;
	}
}

size_t SrvFiles::dropRowsOutside()
{
	// Judged over the whole map before any goes: what lies below a refused
	// folder is refused with it, whatever the order of the rows.
	std::vector<std::pair<ref<File>, std::string>> refused;
	for (BaseObject* object = next(nullptr); object; object = next(object))
		if (std::optional<std::string> refusal = pathRefusal(*static_cast<File*>(object)))
			refused.emplace_back(static_cast<File*>(object), *refusal);
	for (auto& [file, refusal] : refused) {
		sayPlain(LogLevel::Warning,
			"  " + objectPrefix(file.get()) + "dropped: its path leaves the files folder: " + refusal);
		removeObj(file.get());
	}
	return refused.size();
}

std::string SrvFiles::localPath(const File& file) const { return filesDirectory() + fullNameOf(file); }

void SrvFiles::init()
{
	ScopeTrace trace("virtual void Files::init()");
	// Without a data directory there is no tree to mirror; an empty folder
	// name must not turn into a watch of "/".
	if (filesDirectory().empty()) {
		sayPlain(LogLevel::Warning, objectPrefix(this) + "no files directory");
		return;
	}
	notifier_ = FileNotifier::start(filesDirectory(),
		[this](uint8_t kind, const std::string& path, uint32_t folderId) { onFileEvent(kind, path, folderId); });
	notifier_->tagFolder(filesDirectory(), BADID);

	std::map<uint32_t, uint32_t> remap;    // id of a removed duplicate -> id kept
	std::map<std::string, uint32_t> seen;  // local path -> id
	// Links to folders (the package's own excepted) and what lay behind
	// them, made when such links were followed: their contents go.
	std::set<uint32_t> linked;
	size_t behindLinks = 0;
	StartStates states;  // what the disk said of each object kept
	// The gate first: a row naming a path out of the files folder goes
	// before anything looks at the disk for it.
	dropRowsOutside();
	for (BaseObject* object = next(nullptr); object;) {
		BaseObject* following = next(object);
		File* file = static_cast<File*>(object);
		auto moved = remap.find(file->parentID);
		if (moved != remap.end())
			file->parentID = moved->second;
		file->fullName = fullNameOf(*file);
		std::string path = filesDirectory() + file->fullName;
		EntryOnDisk disk = file->fullName.empty() ? EntryOnDisk() : diskState(path, filesDirectory());
		std::string prefix = "  " + objectPrefix(file);
		if (linked.count(file->parentID)) {
			linked.insert(file->id);
			behindLinks++;
			removeObj(file);
		} else if (file->fullName.empty()) {
			sayPlain(LogLevel::Warning, prefix + "broken parentID " + dumpObject(file));
			removeObj(file);
		} else if (!disk.ok) {
			sayPlain(LogLevel::Warning, prefix + "does not exist " + path);
			removeObj(file);
		} else if (!disk.plain) {
			passOver(prefix, path);
			removeObj(file);
		} else if (auto first = seen.find(path); first != seen.end()) {
			sayPlain(LogLevel::Warning,
				prefix + "duplicate " + path + " remap:" + std::to_string(file->id) + "->" +
					std::to_string(first->second));
			remap[file->id] = first->second;
			removeObj(file);
		} else {
			seen[path] = file->id;
			states[file->id] = disk;
			if (disk.folder && disk.link && !isPackagedFolder(file->parentID, file->name))
				linked.insert(file->id);
		}
		object = following;
	}
	if (behindLinks)
		sayPlain(LogLevel::Warning,
			objectPrefix(this) + "objects behind links to folders removed: " + std::to_string(behindLinks));
	// Each object kept once more as the disk has it, then the tree: what was
	// read above is not asked again.
	for (BaseObject* object = next(nullptr); object; object = next(object)) {
		auto* file = static_cast<File*>(object);
		const EntryOnDisk& disk = states[file->id];
		applyDisk(file, disk);
		zt::FileIdentity readFrom = readContent(file, disk);
		objectChanged(file, false);
		countPackage(*file, readFrom);
		tellMibHook(*file, &disk, MibFileChange::Read);
	}
	startStates_ = &states;
	scanTree(filesDirectory());
	startStates_ = nullptr;
}

void SrvFiles::scanTree(const std::string& path)
{
	scanning_ = true;
	addDirectory(BADID, path);
	scanning_ = false;
}

File* SrvFiles::findEntry(uint32_t parentId, const std::string& name) const { return entries_->find(parentId, name); }

void SrvFiles::stop()
{
	notifier_.reset();
	settleTimer_.stop();
	settling_.clear();
	sliceTimer_.stop();
	foldersToRead_.clear();
	reading_.reset();
	checkingGone_ = false;
	Files::stop();
	entries_->clear();
}

void SrvFiles::applyDisk(File* file, const EntryOnDisk& disk)
{
	file->type = disk.kind;
	file->size = disk.size;
	file->creationTime = disk.changed;
	file->modificationTime = disk.modified;
}

void SrvFiles::syncNode(File* file)
{
	file->fullName = fullNameOf(*file);
	applyDisk(file, diskState(localPath(*file), filesDirectory()));
	objectChanged(file, false);
}

SrvVersions* SrvFiles::versions() const
{
	return dynamic_cast<SrvVersions*>(services().findMap(typeInterface(TypeIndex::Version)->number()));
}

zt::FileIdentity SrvFiles::readContent(File* file, const EntryOnDisk& disk)
{
	if (file->type == File::kDirectory) {
		file->packageName = file->name;
		return {};
	}
	if (file->type != kPackageKind)
		return {};
	// Read only when it is a plain file, not a link: a FIFO named *.tpk
	// would hold the server in its open, a link may lead out of the files
	// area (one that leads inside is read under its target's own name).
	// Anything else reads as a file that cannot be read.
	PackageInfo info;
	zt::FileIdentity readFrom;
	struct stat st;
	if (int fd = disk.link ? -1 : zt::openPlainFile(localPath(*file), nullptr, &st); fd >= 0) {
		readFrom = zt::FileIdentity::of(st);
		__gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in);  // closes fd
		std::istream in(&buffer);
		info = ::readPackageInfo(in);
	}
	if (!info.fault.empty())
		sayPlain(LogLevel::Warning, objectPrefix(file) + "not read as a package: " + info.fault);
	if (info.nameRead)
		file->packageName = info.name;
	file->packageVersion = zt::version2string(info.version);
	file->packageArch = info.arch;
	return info.version != 0 ? readFrom : zt::FileIdentity();
}

void SrvFiles::countPackage(const File& file, const zt::FileIdentity& readFrom)
{
	if (file.id == BADID)
		return;
	// An upload sends only the file its version was read from.
	if (readFrom.known())
		packagesRead_[file.id] = readFrom;
	else
		packagesRead_.erase(file.id);
	SrvVersions* counts = versions();
	if (!counts || file.type != kPackageKind)
		return;
	// A file that no longer reads counts nowhere.
	if (file.packageVersion != zt::version2string(0))
		counts->countFile(file.id, file.packageVersion, file.packageArch);
	else
		counts->uncountFile(file.id);
}

void SrvFiles::tellMibHook(const File& file, const EntryOnDisk* disk, MibFileChange change)
{
	// A link's content is read under its target's own name, if at all.
	if (file.type == kMibKind && mibFileHook_ && !(disk && disk->link))
		mibFileHook_(file, change);
}

zt::FileIdentity SrvFiles::packageReadFrom(uint32_t fileId) const
{
	auto found = packagesRead_.find(fileId);
	return found == packagesRead_.end() ? zt::FileIdentity() : found->second;
}

void SrvFiles::onFileRemoved(File* file)
{
	packagesRead_.erase(file->id);
	// Whatever it is now, a file counted under a Version is counted no more.
	if (SrvVersions* counts = versions())
		counts->uncountFile(file->id);
	tellMibHook(*file, nullptr, MibFileChange::Removed);
}

File* SrvFiles::addFile(const std::string& name, uint32_t parentId)
{
	File* file = findEntry(parentId, name);
	std::string path;
	EntryOnDisk disk;
	if (file) {
		path = localPath(*file);
		auto known = startStates_ ? startStates_->find(file->id) : StartStates::const_iterator();
		// Read from the disk at this start already: not asked again.
		if (startStates_ && known != startStates_->end()) {
			disk = known->second;
		} else {
			disk = diskState(path, filesDirectory());
			if (!disk.ok)
				return file;  // gone again: its own event says so
			if (!disk.plain) {
				passOver(objectPrefix(this), path);
				removeWithContents(file);
				return nullptr;
			}
			if (disk.modified != file->modificationTime || disk.size != file->size || disk.kind != file->type) {
				onFileRemoved(file);
				file->fullName = fullNameOf(*file);
				applyDisk(file, disk);
				zt::FileIdentity readFrom = readContent(file, disk);
				objectChanged(file, false);
				countPackage(*file, readFrom);
				tellMibHook(*file, &disk, MibFileChange::Read);
			}
		}
	} else {
		std::string above;
		if (parentId != BADID) {
			const File* parent = find(parentId);
			above = parent ? fullNameOf(*parent) : std::string();
			if (above.empty())
				return nullptr;  // the folder's chain is broken: nowhere to put it
			above += "/";
		}
		path = filesDirectory() + above + name;
		// Entries are mirrored by path: one beyond what a path may hold is
		// said, not passed over in silence with everything below it.
		if (std::string tooLong = pathLengthRefusal(path.size()); !tooLong.empty()) {
			sayPlain(LogLevel::Warning,
				objectPrefix(this) + "not mirrored: an entry of " + filesDirectory() + above + ": " + tooLong);
			return nullptr;
		}
		disk = diskState(path, filesDirectory());
		if (!disk.ok)
			return nullptr;  // already gone again
		if (!disk.plain) {
			passOver(objectPrefix(this), path);
			return nullptr;
		}
		ref<File> added(static_cast<File*>(newObject()));
		added->name = name;
		added->parentID = parentId;
		added->fullName = above + name;
		if (disk.link && (disk.folder || disk.leadsOut) && !isPackagedFolder(parentId, name))
			sayPlain(LogLevel::Info,
				objectPrefix(this) + "not following the link " + added->fullName +
					(disk.leadsOut ? ": it leads out of the files area, or nowhere" : ""));
		applyDisk(added.get(), disk);
		zt::FileIdentity readFrom = readContent(added.get(), disk);
		sayPlain(LogLevel::Debug, objectPrefix(this) + "add file fullName: " + added->fullName);
		// Told once, complete: the object goes in with what its content says.
		add(added.get());
		countPackage(*added, readFrom);
		tellMibHook(*added, &disk, MibFileChange::Read);
		file = added.get();
	}
	// A link to a folder is followed only to the package's own files: any
	// other leads out of the files area (where the store's renames and
	// removals do not reach either) to a tree of any size, or back up this one.
	if (file->type == File::kDirectory && (!disk.link || isPackagedFolder(parentId, name))) {
		// The folder's watch carries its object from now on: what appears
		// in it from here is told, what was there is read.
		if (notifier_)
			notifier_->tagFolder(path, file->id);
		if (scanning_)
			addDirectory(file->id, path);
		else
			queueRead(file->id);
	}
	return file;
}

void SrvFiles::addDirectory(uint32_t parentId, const std::string& path)
{
	DirReader reader(path, false);
	for (std::string name = reader.next(); !name.empty(); name = reader.next())
		addFile(name, parentId);
}

void SrvFiles::onFileEvent(uint8_t kind, const std::string& path, uint32_t folderId)
{
	const std::string& base = filesDirectory();
	if (base.empty() || path.compare(0, base.size(), base) != 0)
		return;
	if (kind == FileNotifier::kOther) {
		sayPlain(LogLevel::Warning, objectPrefix(this) + "events lost: reading " + base + " again");
		settling_.clear();
		readAgain();
		return;
	}
	// A folder that has no object yet: its own event, when it comes, adds
	// what is in it.
	if (folderId == FileNotifier::kUntagged)
		return;
	if (folderId != BADID) {
		const File* folder = find(folderId);
		if (!folder || folder->type != File::kDirectory)
			return;
	}
	std::string name = path.substr(path.rfind('/') + 1);
	if (name.empty())
		return;
	File* file = findEntry(folderId, name);
	std::pair<uint32_t, std::string> entry(folderId, name);
	if (kind == FileNotifier::kModified) {
		// What is written into an entry that has no object (a FIFO passed
		// over) is not news: its creation already was.
		if (!file)
			return;
		settling_[entry] = zt::clock().monotonicMs();
		if (!settleTimer_.isActive())
			settleTimer_.start(std::chrono::milliseconds(kSettleMs));
		return;
	}
	settling_.erase(entry);
	if (kind == FileNotifier::kCreated) {
		// The disk says what is: a name already gone again gets nothing.
		addFile(name, folderId);
	} else if (kind == FileNotifier::kDeleted && file) {
		// An event says what happened, the disk what is: a file renamed
		// through the store and back again before its events are read
		// keeps its object.
		struct stat st;
		if (::lstat(path.c_str(), &st) != 0)
			removeWithContents(file);
	}
}

void SrvFiles::readSettled()
{
	const uint64_t now = zt::clock().monotonicMs();
	uint64_t nextDue = 0;
	for (auto at = settling_.begin(); at != settling_.end();) {
		uint64_t due = at->second + kSettleMs;
		if (due > now) {
			nextDue = nextDue == 0 ? due : std::min(nextDue, due);
			++at;
			continue;
		}
		auto [folderId, name] = at->first;
		at = settling_.erase(at);
		// Gone or moved since: its own event has said so already.
		if ((folderId == BADID || find(folderId)) && findEntry(folderId, name))
			addFile(name, folderId);
	}
	if (nextDue != 0)
		settleTimer_.start(std::chrono::milliseconds(nextDue - now));
}

void SrvFiles::queueRead(uint32_t folderId)
{
	foldersToRead_.push_back(folderId);
	if (!sliceTimer_.isActive())
		sliceTimer_.start(std::chrono::milliseconds(0));
}

void SrvFiles::readAgain()
{
	foldersToRead_.clear();
	reading_.reset();
	// Checked once the reads are done: a folder is untagged until the read
	// of its own folder comes to it, and what goes from it meanwhile is told
	// to nobody.
	checkingGone_ = true;
	lastChecked_.reset();
	queueRead(BADID);
}

std::string SrvFiles::folderPath(uint32_t folderId) const
{
	if (folderId == BADID)
		return filesDirectory();
	const File* folder = find(folderId);
	std::string relative = folder && folder->type == File::kDirectory ? fullNameOf(*folder) : std::string();
	return relative.empty() ? std::string() : filesDirectory() + relative;
}

void SrvFiles::readSlice()
{
	for (size_t dealt = 0; dealt < kEntriesPerTurn; dealt++) {
		if (reading_) {
			// A folder that went meanwhile took its objects along: nothing
			// more of it is read.
			std::string name = folderPath(readingFolder_).empty() ? std::string() : reading_->next();
			if (name.empty())
				reading_.reset();
			else
				addFile(name, readingFolder_);
		} else if (!foldersToRead_.empty()) {
			readingFolder_ = foldersToRead_.front();
			foldersToRead_.pop_front();
			if (std::string path = folderPath(readingFolder_); !path.empty())
				reading_ = std::make_unique<DirReader>(path, false);
		} else if (checkingGone_) {
			BaseObject* object = lastChecked_ ? nextAfterId(*lastChecked_) : nextById(nullptr);
			checkingGone_ = object != nullptr;
			if (!object)
				continue;
			lastChecked_ = object->id;
			auto* file = static_cast<File*>(object);
			struct stat st;
			if (::lstat(localPath(*file).c_str(), &st) != 0)
				removeWithContents(file);
		} else {
			return;
		}
	}
	sliceTimer_.start(std::chrono::milliseconds(0));
}

void SrvFiles::removeWithContents(File* file)
{
	ref<File> keep(file);
	onFileRemoved(file);
	// Children first, so that none is left pointing at a folder that is gone.
	onRemoved(file);
	removeObj(file);
}

zt::message SrvFiles::onSet(File* savedCopy, File* file, File* successor)
{
	zt::message decided = Files::onSet(savedCopy, file, successor);
	if (zt::isError(decided))
		return decided;
	bool moved = file->name != savedCopy->name || file->parentID != savedCopy->parentID;
	if (moved) {
		std::string refusal = moveOnDisk(*savedCopy, *file);
		if (!refusal.empty())
			return zt::failedMsg(std::string(kCannotRename) + ": " + refusal);
	}
	std::string before = fullNameOf(*savedCopy);
	file->fullName = fullNameOf(*file);
	if (file->type == File::kDirectory && file->fullName != before)
		refreshPathsBelow(*file);
	if (moved) {
		// The disk has the new name now: a crash before the store's next
		// commit would bring the start the old one, and it would drop the
		// objects and make new ones (new ids) for what it finds instead.
		storeObj(file);
		services().rowStore().commitNow();
	}
	return decided;
}

std::string SrvFiles::moveOnDisk(const File& old, const File& renamed) const
{
	const std::string base = filesDirectory();
	if (base.empty())
		return "no files folder";
	if (renamed.parentID != BADID) {
		const File* folder = find(renamed.parentID);
		if (!folder || folder->type != File::kDirectory)
			return "its new folder is no folder of the files";
	}
	// Both ends pass the gate: a row that came in by another road must not
	// bring a file from outside in, nor send one out.
	if (std::optional<std::string> refusal = pathRefusal(old))
		return "its path leaves the files folder: " + *refusal;
	if (std::optional<std::string> refusal = pathRefusal(renamed))
		return "its new path leaves the files folder: " + *refusal;
	std::string from = fullNameOf(old);
	std::string to = fullNameOf(renamed);
	if (from.empty())
		return "its folder is missing";
	if (to.empty())
		return "a folder cannot go inside itself";
	if (isPackaged(from) || isPackaged(to))
		return "the packaged default files are not renamed";
	if (leadsThroughLink(base, from) || leadsThroughLink(base, to))
		return "the path leads through a symbolic link";
	// The kernel weighs only the two names of a rename, not what the folder
	// holds: a tree moved below another could pass what a path may hold.
	std::string tooLong = pathLengthRefusal((base + to).size() + longestPathBelow(base + from));
	if (!tooLong.empty())
		return tooLong;
	int error = renameWithoutReplacing(base + from, base + to);
	if (error == EEXIST)
		return "\"" + to + "\" is there already";
	return error == 0 ? std::string() : std::string(std::strerror(error));
}

void SrvFiles::refreshPathsBelow(const File& folder)
{
	for (BaseObject* object = next(nullptr); object; object = next(object)) {
		auto* file = static_cast<File*>(object);
		if (file == &folder)
			continue;
		std::string path = fullNameOf(*file);
		if (path != file->fullName && !path.empty()) {
			file->fullName = path;
			objectChanged(file, true);
		}
	}
}

zt::message SrvFiles::onRemove(File* file, File*)
{
	// The reason follows the defined text, as a refused rename's does.
	auto refused = [](const std::string& reason) { return zt::failedMsg(std::string(kCannotRemove) + ": " + reason); };
	if (std::optional<std::string> refusal = pathRefusal(*file))
		return refused("its path leaves the files folder: " + *refusal);
	std::string relative = fullNameOf(*file);
	if (relative.empty())
		return refused("its folder is missing");
	if (filesDirectory().empty())
		return refused("no files folder");
	// "default" is a link to the package's own files, which an enable puts
	// back: removed, they would be missing until then.
	if (isPackaged(relative))
		return refused("the packaged default files are not removed");
	if (leadsThroughLink(filesDirectory(), relative))
		return refused("the path leads through a symbolic link");
	if (std::string why; !deleteNode(filesDirectory() + relative, &why))
		return refused("it could not be deleted: " + why);
	onFileRemoved(file);
	return accept();
}

void SrvFiles::onRemoved(File* file)
{
	if (file->type != File::kDirectory)
		return;
	for (uint32_t id : entries_->contents(file->id))
		if (File* child = find(id); child && child != file && child->parentID == file->id)
			removeWithContents(child);
}
