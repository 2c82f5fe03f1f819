// Package files for the installer's tests and benchmark, laid out and signed
// with the development keys as the maker's tools would: header, texts,
// requirement lists, a zlib-framed files part and either signature form.
#pragma once

#include "tests/support/package_signer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wardex::test {

struct TestEntry {
	std::string name;
	std::string data;
	uint16_t mode = 0100644;  // type and permission bits
	bool skip = false;
};

struct TestRef {
	std::string name;
	uint32_t minVersion = 0;
	uint32_t maxVersion = 0;
	int32_t flags = 0;
};

struct TestPackage {
	std::string name;
	uint32_t version = 0;
	uint32_t buildTime = 0;
	uint32_t flags = 0;                 // written after the 32 header bytes
	std::string architecture = "i386";  // empty: no architecture part
	std::string note;
	std::vector<TestRef> deps, provides, conflicts;
	std::vector<TestEntry> files;
	std::string rawFiles;  // when not empty, the files part's bytes as they are (signed all the same)
	bool image = false;    // an image part (its content is not read)
	bool signedPackage = true;
	SignatureForm signature = SignatureForm::EdDsa;
	std::vector<std::pair<uint16_t, std::string>> after;  // parts after the signature
	uint32_t magic = 0xbad0f11e;
};

// The parts of one package (header to signature and what follows) added to
// `builder`.
void addPackageParts(PackageBuilder& builder, const TestPackage& package, uint16_t headerType = 1);
// A whole package file.
std::string packageFile(const TestPackage& package);
// A bundle file: its header, its image part (unless `image` is false), the
// members installed disabled by default, then each member package.
std::string bundleFile(const std::string& name, uint32_t version, const std::vector<TestPackage>& members,
	const std::vector<std::string>& disabledByDefault = {}, bool image = true);

// Pieces, for tests that damage or rearrange them.
std::string headerPart(const std::string& name, uint32_t version, uint32_t buildTime, uint32_t flags);
std::string dependencyPart(const std::vector<TestRef>& refs);
std::string entriesBytes(const std::vector<TestEntry>& entries);  // uncompressed
std::string filesPart(const std::vector<TestEntry>& entries);     // zlib-framed
std::string zlibFramed(const std::string& raw);

}  // namespace wardex::test
