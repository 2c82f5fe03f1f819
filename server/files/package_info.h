// What the files store shows of an uploaded package file: the name and
// version from its header part and the architecture, read through the
// package reader without checking the signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

// The longest architecture part kept. Every part kept from a header is that
// small (the header part is 32 bytes); a longer one is not read.
constexpr size_t kMaxArchitectureBytes = 32;

struct PackageInfo {
	bool nameRead = false;  // a header part's name was read
	std::string name;       // up to the first zero byte of the 16-byte name
	uint32_t version = 0;   // packed form; 0 when the file could not be read
	std::string arch;       // "x86", "mipsle", "mipsbe" or the part's text
	std::string fault;      // why a file that claims too much was not read; else empty
};

// Reads header parts (18, or 1 when no 18 came first) and the architecture
// part (16) until both are read or the parts end; a short or damaged part
// gives version 0 and keeps what was read before it, as does an
// architecture part longer than kMaxArchitectureBytes (with its fault). No
// more than the kept bytes are read of any part, whatever length it claims.
PackageInfo readPackageInfo(std::istream& source);

// The architecture part's text as the server names it: "i386" -> "x86",
// "mipsel" -> "mipsle", "mips" -> "mipsbe"; empty below 2 bytes; any other
// text as it is.
std::string packageArchitecture(const std::string& text);
