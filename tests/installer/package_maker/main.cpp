// make_test_package: writes a package file signed with the development keys,
// for trying the installer by hand and for scripted runs.
#include "tests/installer/package_maker/test_package.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char* kUsage = "usage: make_test_package OUT NAME VERSION [options]\n"
					 "  VERSION         packed version, decimal or 0x hex (0x07026601 is 7.2.1)\n"
					 "  --arch A        architecture part (default i386; \"\" for none)\n"
					 "  --note TEXT     note part\n"
					 "  --dep NAME[:MIN]    a requirement (repeatable)\n"
					 "  --conflict NAME     a conflict (repeatable)\n"
					 "  --file NAME=PATH[:MODE]  a regular file entry from PATH (MODE octal, default 644)\n"
					 "  --signature curve|eddsa|both|none  (default eddsa)\n";

bool readFile(const std::string& path, std::string& out)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	out = text.str();
	return bool(in);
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
	p.version = uint32_t(std::strtoul(argv[3], nullptr, 0));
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
			size_t colon = value.find(':');
			TestRef ref{value.substr(0, colon),
				colon == std::string::npos ? 0 : uint32_t(std::strtoul(value.c_str() + colon + 1, nullptr, 0))};
			(option == "--dep" ? p.deps : p.conflicts).push_back(ref);
		} else if (option == "--file") {
			size_t equals = value.find('=');
			size_t colon = value.find(':', equals);
			if (equals == std::string::npos) {
				std::fputs(kUsage, stderr);
				return 2;
			}
			TestEntry entry{value.substr(0, equals), ""};
			std::string path = value.substr(equals + 1, colon == std::string::npos ? colon : colon - equals - 1);
			unsigned mode = colon == std::string::npos ? 0644
													   : unsigned(std::strtoul(value.c_str() + colon + 1, nullptr, 8));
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
	std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
	out << packageFile(p);
	out.close();
	if (!out) {
		std::fprintf(stderr, "make_test_package: cannot write %s\n", argv[1]);
		return 1;
	}
	return 0;
}
