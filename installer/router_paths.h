// The device paths the installer works on. Every path inside the installer is
// a device path ("/flash/var/pdb/foo/version"); hostPath puts it below the
// platform root (ZT_ROOT) at the moment a system call needs it, so that the
// manifest and the database hold the device's own paths.
#pragma once

#include <string>

namespace installer {

constexpr const char* kDatabaseDir = "/flash/var/pdb/";
constexpr const char* kReceivedImage = "/flash/var/pdb//image";  // the stdin flow's copy
constexpr const char* kBootImage = "/flash/bootimage";
constexpr const char* kChangedMarker = "/flash/PCKGS_CHANGED";
constexpr const char* kUpgradedMarker = "/flash/UPGRADED";
constexpr const char* kBrandingMarker = "/flash/BRANDING_INSTALLED";
constexpr const char* kPostlog = "/flash/postlog";
constexpr const char* kManifest = "/ram/MANIFEST";
// On flash, so that they outlast a power loss: the commit being carried out,
// and the temporary files that runs staged (one path a line).
constexpr const char* kCommitJournal = "/flash/var/pdb/.commit";
constexpr const char* kStagedList = "/flash/var/pdb/.staged";
constexpr const char* kDowngradeFile = "/ram/DOWNGRADE";
constexpr const char* kSecureMarker = "/ram/SECURE";
constexpr const char* kScheduleDir = "/ram/pdb/";
constexpr const char* kDownloadDir = "/rw/pckg/.download/";
constexpr const char* kDownloadIgnore = "/rw/pckg/.download/IGNORE";
constexpr const char* kFlashPackageDir = "/flash/rw/pckg/";
constexpr const char* kFactoryPackageDir = "/flash/var/pckg/";
constexpr const char* kOutsideImagesDir = "/rw/pckg/.images/";
constexpr const char* kFlashGeometryDevice = "/dev/mtd0";

// The path on this machine of a device path.
std::string hostPath(const std::string& devicePath);

// Whether a device path names something that exists (not following a last
// symbolic link).
bool pathExists(const std::string& devicePath);

}  // namespace installer
