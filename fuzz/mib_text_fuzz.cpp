// The measures of a MIB file's text (its nodes, then the depth and cycles of
// the parent links it defines) and its IMPORTS clause, on any bytes: they
// run on every file of the store before the SNMP library sees it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "server/snmp/mib_bounds.h"
#include "server/snmp/mib_file_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	MibBounds bounds;
	bounds.nodes = 64;
	bounds.identifierChars = 32;
	MibTextScan scan = scanMibText(text, bounds);
	if (scan.refusal.empty() && scan.nodes > bounds.nodes)
		__builtin_trap();
	mibDepthFault(scan.links, 8);
	readMibImports(text);
	return 0;
}
