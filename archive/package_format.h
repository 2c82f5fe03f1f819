// The signed package file: an 8-byte file header (magic, length of the rest)
// and parts of u16 type and u32 length, all little-endian. The part types the
// readers of the system know.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zt {

constexpr uint32_t kPackageMagic = 0xbad0f11e;
// A package the installer does not enter in its package database.
constexpr uint32_t kPackageAlternateMagic = 0xa1100ffb;

constexpr size_t kPackageFileHeaderSize = 8;  // magic, length
constexpr size_t kPackagePartHeaderSize = 6;  // type, length

enum PackagePart : uint16_t {
	kPartPackageHeader = 1,  // name[16], version, u32; starts a new digest
	kPartText2 = 2,          // text, kept as it stands
	kPartDependencies = 3,   // u16 count, 32-byte entries
	kPartFiles = 4,
	kPartSignature = 9,
	kPartArchitecture = 16,     // text
	kPartConflicts = 17,        // as dependencies
	kPartBundleHeader = 18,     // as the package header
	kPartProvides = 19,         // as dependencies
	kPartDisabledMembers = 20,  // a bundle's members installed disabled unless asked for; as dependencies
	kPartImage = 21,            // the package kept whole as its image; passed over when installing
	kPartNote = 23,             // text: the note the listing shows
	kPartText24 = 24,           // text, kept as it stands
	kPartSha256 = 25,           // the running digest becomes SHA-256 from its own header on
};

// What PackageReader::verifySignature found.
enum SignatureCheck : int {
	kSignatureNone = 0,   // no valid signature
	kSignatureCurve = 1,  // the older Curve25519 form verified
	kSignatureEdDsa = 2,  // the Ed25519 form verified
};

// Sizes of the signature part's two forms: the older form alone, or the
// older form followed by a 64-byte Ed25519 signature.
constexpr size_t kCurveSignaturePartSize = 68;
constexpr size_t kEdDsaSignaturePartSize = 132;

}  // namespace zt
