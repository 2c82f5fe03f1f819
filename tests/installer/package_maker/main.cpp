// make_test_package: writes a package file signed with the development keys,
// for trying the installer by hand and for scripted runs.
#include "installer/versions.h"
#include "tests/installer/package_maker/test_package.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char* kUsage = "usage: make_test_package OUT NAME VERSION [options]\n"
					 "  VERSION         as the installer writes it (1.0, 2.3.1, 7.1beta4, 2.9rc7),\n"
					 "                  or packed in 0x hex (0x07026601 is 7.2.1)\n"
					 "  --arch A        architecture part (default i386; \"\" for none)\n"
					 "  --note TEXT     note part\n"
					 "  --dep NAME[:MIN]    a requirement, MIN a VERSION (repeatable)\n"
					 "  --conflict NAME     a conflict (repeatable)\n"
					 "  --file NAME=PATH[:MODE]  a regular file entry from PATH (MODE octal, default 644)\n"
					 "  --signature curve|eddsa|both|none  (default eddsa)\n";

// Copying through the stream buffer leaves the state of `in` as the opening set it, so false means
// the path could not be opened. An empty file gives true and an empty `out`.
bool readFile(const std::string& path, std::string& out)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	out = text.str();
	return bool(in);
}

// A version as the installer prints it, or packed in hex: "1.0" is 1.0,
// where a number read as packed would be 0.01.
bool readVersion(const std::string& text, uint32_t& version)
{
	if (text.rfind("0x", 0) == 0 && text.size() > 2) {
		char* end = nullptr;
		unsigned long packed = std::strtoul(text.c_str() + 2, &end, 16);
		version = uint32_t(packed);
		// The digits must run to the end of the text, so 0x12g is refused at the g. Where unsigned
		// long has 64 bits, 0x100000000 is refused here too; the cast alone would have made it 0.
		return *end == '\0' && packed <= 0xFFFFFFFFul;
	}
	return installer::parseVersion(text, version);
}

int badVersion(const std::string& text)
{
	std::fprintf(stderr, "make_test_package: \"%s\" is no version (1.0, 2.3.1, 7.1beta4 or 0x07026601)\n",
		text.c_str());
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	using namespace wardex::test;
	if (argc < 4) {
		std::fputs(kUsage, stderr);
		return 2;
	}
	TestPackage p;
	p.name = argv[2];
	if (!readVersion(argv[3], p.version))
		return badVersion(argv[3]);
	for (int n = 4; n < argc; ++n) {
		std::string option = argv[n];
		if (n + 1 >= argc) {
			std::fputs(kUsage, stderr);
			return 2;
		}
		std::string value = argv[++n];
		if (option == "--arch") {
			p.architecture = value;
		} else if (option == "--note") {
			p.note = value;
		} else if (option == "--dep" || option == "--conflict") {
			// Without a colon the whole value is the name and the minimum stays 0. A conflict is
			// split in the same way as a requirement.
			size_t colon = value.find(':');
			TestRef ref{value.substr(0, colon)};
			if (colon != std::string::npos && !readVersion(value.substr(colon + 1), ref.minVersion))
				return badVersion(value.substr(colon + 1));
			(option == "--dep" ? p.deps : p.conflicts).push_back(ref);
		} else if (option == "--file") {
			size_t equals = value.find('=');
			size_t colon = value.find(':', equals);
			if (equals == std::string::npos) {
				std::fputs(kUsage, stderr);
				return 2;
			}
			TestEntry entry{value.substr(0, equals), ""};
			// With bin/foo=/tmp/foo:755 the equals sign is at 7 and the colon at 16, which leaves
			// 16 - 7 - 1 = 8 characters, /tmp/foo. Without a colon the length is npos, the rest of
			// the value.
			std::string path = value.substr(equals + 1, colon == std::string::npos ? colon : colon - equals - 1);
			unsigned mode = colon == std::string::npos ? 0644
													   : unsigned(std::strtoul(value.c_str() + colon + 1, nullptr, 8));
			// 0100000 marks a regular file; the mask lets only permission, set-id and sticky bits
			// in, so 755 becomes 0100755.
			entry.mode = uint16_t(0100000 | (mode & 07777));
			if (!readFile(path, entry.data)) {
				std::fprintf(stderr, "make_test_package: cannot read %s\n", path.c_str());
				return 1;
			}
			p.files.push_back(entry);
		} else if (option == "--signature") {
			p.signedPackage = value != "none";
			p.signature = value == "curve" ? SignatureForm::Curve
				: value == "both"          ? SignatureForm::Both
										   : SignatureForm::EdDsa;
		} else {
			std::fputs(kUsage, stderr);
			return 2;
		}
	}
	// OUT is truncated only now, after the options were read, so a wrong option leaves an existing
	// file as it was.
	std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
	out << packageFile(p);
	// Closing writes out what is still buffered, so the test below also sees an error that comes
	// that late, such as a full disk.
	out.close();
	if (!out) {
		std::fprintf(stderr, "make_test_package: cannot write %s\n", argv[1]);
		return 1;
	}
	return 0;
}
