/*
 * Builds the bytes of package and bundle files in layers. Numbers go in least significant byte
 * first and names in fixed 16-byte fields; from these come the headers, requirement lists and file
 * entries, which PackageBuilder takes as typed parts. addPackageParts adds one package to a
 * builder: packageFile calls it once, bundleFile once for each member after the bundle's own
 * parts. The order of the builder calls matters, as signing comes between the files part and the
 * parts in `after`.
 */
#include "tests/installer/package_maker/test_package.h"

#include <zlib.h>

#include <stdexcept>

namespace wardex::test {

namespace {

// 0x07026601 with size 4 becomes 01 66 02 07; bytes above `size` are dropped.
void appendLittle(std::string& to, uint64_t value, size_t size)
{
	for (size_t i = 0; i < size; ++i)
		to += char(value >> (8 * i));
}

// A longer name is cut without an error, and one of exactly 16 characters has no zero after it.
std::string fixedName(const std::string& name)
{
	std::string field = name.substr(0, 16);
	field.resize(16, '\0');
	return field;
}

}  // namespace

std::string headerPart(const std::string& name, uint32_t version, uint32_t buildTime, uint32_t flags)
{
	std::string data = fixedName(name);
	appendLittle(data, version, 4);
	appendLittle(data, buildTime, 4);
	data.append(8, '\0');
	appendLittle(data, flags, 4);
	return data;
}

std::string dependencyPart(const std::vector<TestRef>& refs)
{
	// Two bytes of count, then 16 + 4 * 4 = 32 bytes for each entry, so one requirement takes 34.
	std::string data;
	appendLittle(data, refs.size(), 2);
	for (const TestRef& ref : refs) {
		data += fixedName(ref.name);
		appendLittle(data, ref.minVersion, 4);
		appendLittle(data, 0, 4);
		appendLittle(data, ref.maxVersion, 4);
		appendLittle(data, uint32_t(ref.flags), 4);
	}
	return data;
}

std::string entriesBytes(const std::vector<TestEntry>& entries)
{
	std::string raw;
	for (const TestEntry& e : entries) {
		// 2 + 21 + 1 + 4 + 2 = 30 bytes come before the name. The data's length stands ahead of
		// the name's, though the name itself comes first.
		appendLittle(raw, e.mode, 2);
		raw.append(21, '\0');
		raw += char(e.skip ? 1 : 0);
		appendLittle(raw, e.data.size(), 4);
		appendLittle(raw, e.name.size(), 2);
		raw += e.name + e.data;
	}
	return raw;
}

std::string filesPart(const std::vector<TestEntry>& entries) { return zlibFramed(entriesBytes(entries)); }

std::string zlibFramed(const std::string& raw)
{
	uLongf size = compressBound(uLong(raw.size()));
	std::string out(size, '\0');
	if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
			uLong(raw.size()), 1) != Z_OK)
		throw std::runtime_error("compress2");
	// compress2 has put the real length in `size`, which began as the upper bound; the unused tail
	// goes.
	out.resize(size);
	return out;
}

void addPackageParts(PackageBuilder& builder, const TestPackage& p, uint16_t headerType)
{
	builder.part(headerType, headerPart(p.name, p.version, p.buildTime, p.flags));
	if (!p.architecture.empty())
		builder.part(16, p.architecture);
	if (!p.note.empty())
		builder.part(23, p.note);
	if (!p.deps.empty())
		builder.part(3, dependencyPart(p.deps));
	if (!p.provides.empty())
		builder.part(19, dependencyPart(p.provides));
	if (!p.conflicts.empty())
		builder.part(17, dependencyPart(p.conflicts));
	if (p.image)
		builder.part(21, "image contents");
	builder.part(4, p.rawFiles.empty() ? filesPart(p.files) : p.rawFiles);
	if (p.signedPackage)
		builder.sign(p.signature);
	for (const auto& [type, data] : p.after)
		builder.part(type, data);
}

std::string packageFile(const TestPackage& package)
{
	PackageBuilder builder(package.magic);
	addPackageParts(builder, package);
	return builder.bytes();
}

std::string bundleFile(const std::string& name, uint32_t version, const std::vector<TestPackage>& members,
	const std::vector<std::string>& disabledByDefault, bool image)
{
	PackageBuilder builder;
	builder.part(18, headerPart(name, version, 0, 0));
	if (image)
		builder.part(21, "image contents");
	if (!disabledByDefault.empty()) {
		std::vector<TestRef> refs;
		for (const std::string& member : disabledByDefault)
			refs.push_back({member});
		builder.part(20, dependencyPart(refs));
	}
	// One builder serves the whole bundle, so a member's own `magic` is not used.
	for (const TestPackage& member : members)
		addPackageParts(builder, member);
	return builder.bytes();
}

}  // namespace wardex::test
