// Installing a package's contents once its header is accepted: the image
// part is passed over, the files part is unpacked through the transaction,
// the signature must reach the package's level, nothing may follow, and the
// database entry and the upgrade markers are written.
#include "installer/installed_package.h"

#include "installer/confined_names.h"
#include "installer/file_ops.h"
#include "installer/file_transaction.h"
#include "installer/installer.h"
#include "installer/router_paths.h"

#include "archive/gzip_stream.h"
#include "archive/package_format.h"
#include "archive/package_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace installer {

namespace {

constexpr size_t kEntryHeaderSize = 30;
constexpr size_t kDataChunk = 0x4000;
constexpr std::streamsize kImageStep = 4096;
constexpr unsigned kRegularFile = 0x8000;
constexpr unsigned kFileTypeBits = 0xf000;

struct EntryHeader {
	unsigned mode;
	bool skip;
	uint32_t dataSize;
	unsigned nameLength;
};

// Fields are little-endian at fixed offsets: mode at 0, the skip byte at 23, data size at 24, name
// length at 28. Size bytes 00 10 00 00 give 4096; the top byte is widened before its shift to keep
// it out of an int's sign bit.
EntryHeader parseEntryHeader(const unsigned char* b)
{
	return {unsigned(b[0] | b[1] << 8), b[23] != 0, uint32_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24),
		unsigned(b[28] | b[29] << 8)};
}

// The versions between which packages had to carry the Ed25519 form, and
// those that could still come with the older one alone.
struct LevelStep {
	PackageVersion below;
	int level;
};
// Must stay in ascending order, because the first bound above the version decides. 0x062F1000
// passes the first two bounds and stops at 0x06306601, so level 1 is enough; from 0x07016204 on no
// row matches and signatureLevel returns 2.
constexpr LevelStep kLevelSteps[] = {{0x062E6609, 1}, {0x062F0000, 2}, {0x06306601, 1}, {0x07000000, 2},
	{0x07016204, 1}};

void createMarker(FileTransaction& t, const char* path) { std::ofstream marker = t.createFile(path, 1, 0); }

}  // namespace

int signatureLevel(const std::string& name, PackageVersion version)
{
	// A device that insists on the Ed25519 form says so with this marker.
	if (pathExists(kSecureMarker))
		return 2;
	if (name == "branding")
		return 1;
	for (const LevelStep& step : kLevelSteps)
		if (version < step.below)
			return step.level;
	return 2;
}

void InstalledPackage::showInstallProgress(zt::PackageReader& parts) const
{
	std::string label = "installing ";
	if (disabled && bundleRef.name.empty())
		label += " (disabled) ";
	Installer::instance().showProgressBar(parts, label + reportName());
}

void InstalledPackage::reportBroken() const
{
	Installer::instance().error("installation of %s failed: broken package", reportName().c_str());
}

void InstalledPackage::reportWriteError(const char* path) const
{
	// Saved before another call can overwrite it. The ENOSPC flag stays set once raised, and the
	// stdin run turns it into its no-space exit code.
	int err = errno;
	Installer& context = Installer::instance();
	context.lackedSpace = context.lackedSpace || err == ENOSPC;
	if (err == ENOSPC)
		context.error("installation of %s failed: disk is too small", reportName().c_str());
	else if (err == EIO)
		context.error("installation of %s failed: disk error", reportName().c_str());
	else
		context.error("installation of %s failed: could not create %s: %s", reportName().c_str(), path,
			std::strerror(err));
}

// A disabled package unpacks into its own tree: entry "bin/a" of "foo" goes to /flash/x/foo/bin/a,
// and to /flash/bin/a when enabled.
std::string InstalledPackage::entryTarget(const std::string& entryName) const
{
	std::string target = "/flash";
	if (disabled)
		target += "/x/" + name;
	if (entryName[0] != '/')
		target += "/";
	return target + entryName;
}

bool InstalledPackage::extractEntries(FileTransaction& t, izstream& entries, zt::PackageReader& parts)
{
	std::vector<char> chunk(kDataChunk);
	for (;;) {
		unsigned char raw[kEntryHeaderSize];
		entries.read(reinterpret_cast<char*>(raw), kEntryHeaderSize);
		// The one good end: no byte of a further header, the stream finished and no inflate error.
		if (entries.gcount() == 0 && entries.ended() && entries.error().empty())
			return true;
		// Part of a header, or data that does not inflate: the package is damaged.
		if (entries.gcount() != std::streamsize(kEntryHeaderSize)) {
			reportBroken();
			return false;
		}
		EntryHeader header = parseEntryHeader(raw);
		std::string entryName(header.nameLength, '\0');
		if (!entries.read(entryName.data(), header.nameLength) || !isSafeEntryName(entryName)) {
			reportBroken();
			return false;
		}
		// Mode 0x81ED is a regular file with permissions 0755. Other types and skipped entries are
		// not created, but their data must still be consumed, or the next header would be read
		// from the middle of it.
		if ((header.mode & kFileTypeBits) != kRegularFile || header.skip) {
			entries.ignore(header.dataSize);
			if (entries.gcount() != std::streamsize(header.dataSize)) {
				reportBroken();
				return false;
			}
			continue;
		}
		std::string target = entryTarget(entryName);
		// Refused rather than replaced: the link is someone's, and the
		// package is not installed half.
		std::string link = linkOnTheWay(target);
		if (!link.empty()) {
			Installer::instance().error(
				"installation of %s failed: %s is a symbolic link that no package made; %s is not written through it",
				reportName().c_str(), link.c_str(), printableName(entryName).c_str());
			return false;
		}
		std::ofstream out = t.createFile(target, header.dataSize, header.mode & 07777);
		if (!out.is_open()) {
			reportWriteError(entryName.c_str());
			return false;
		}
		installedFiles.insert(target);
		// Remembered for installContents, which releases the modes once the signature has passed.
		extracted_.push_back(target);
		// A 40000-byte file takes steps of 16384, 16384 and 7232; an empty one skips the loop and
		// is still created.
		for (uint32_t left = header.dataSize; left > 0;) {
			size_t step = std::min<size_t>(left, chunk.size());
			if (!entries.read(chunk.data(), std::streamsize(step))) {
				reportBroken();
				return false;
			}
			if (!out.write(chunk.data(), std::streamsize(step))) {
				reportWriteError(entryName.c_str());
				return false;
			}
			left -= uint32_t(step);
		}
		// Closing flushes the last buffered bytes, so a full disk may show only here.
		out.close();
		if (!out) {
			reportWriteError(entryName.c_str());
			return false;
		}
		showInstallProgress(parts);
	}
}

bool InstalledPackage::extractFiles(FileTransaction& t, zt::PackageReader& parts)
{
	izstream entries(parts, ZFraming::zlib);
	return extractEntries(t, entries, parts);
}

// Follows the order of the parts in the stream. Returning false can leave files already staged in
// the transaction, so the caller must roll back rather than commit.
bool InstalledPackage::installContents(FileTransaction& t, zt::PackageReader& parts)
{
	showInstallProgress(parts);
	if (!overlay && !claimDatabaseDir(t))
		return false;
	if (parts.partType() == zt::kPartImage) {
		std::vector<char> step(kImageStep);
		do
			showInstallProgress(parts);
		while (parts.read(step.data(), kImageStep));
		// The read that meets the end of the image leaves the stream failed; it is cleared before
		// moving on.
		parts.clear();
		parts.nextPart();
	}
	if (parts.partType() == zt::kPartFiles) {
		// With bootimage set in the environment a boot package's files are not unpacked, yet it
		// still goes through the signature check and the steps after it.
		bool keptInBootImage = std::getenv("bootimage") && (flags & kBootPackage);
		if (!keptInBootImage && !extractFiles(t, parts))
			return false;
		parts.nextPart();
	}
	int level = signatureLevel(name, version);
	if (parts.partType() != zt::kPartSignature || parts.verifySignature() < level) {
		reportBroken();
		return false;
	}
	// Only now may what the package brought become executable.
	for (const std::string& target : extracted_)
		t.releaseMode(target);
	extracted_.clear();
	parts.nextPart();
	// A package on its own may end with an architecture part and an empty dependency part, then
	// nothing. A bundle member skips this, as the next member may follow in the same stream.
	if (bundleRef.name.empty()) {
		if (parts.partType() == zt::kPartArchitecture)
			parts.nextPart();
		if (parts.partType() == zt::kPartDependencies && parts.partLength() == 0)
			parts.nextPart();
		if (parts.partType() >= 0) {
			reportBroken();
			return false;
		}
	}
	if (!overlay && !save(t))
		return false;
	// Markers are staged like the files, so they appear only if the transaction is committed.
	if ((flags & kBootPackage) || name == "branding")
		createMarker(t, kUpgradedMarker);
	if (name == "branding")
		createMarker(t, kBrandingMarker);
	if (bundleRef.name.empty())
		Installer::instance().showProgress("");
	return true;
}

}  // namespace installer
