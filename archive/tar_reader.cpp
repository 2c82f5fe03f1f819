// Reading tar entries block by block.
#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>

// The one place that calls the source, so consumed_ counts headers, data and skipped blocks alike,
// and a short read by its actual bytes.
long TarReader::readBlock(TarBlock& block)
{
	long n = source_ ? source_(block.data(), block.size()) : -1;
	if (n > 0)
		consumed_ += uint64_t(n);
	return n;
}

bool TarReader::fail(const std::string& reason)
{
	if (error_.empty())
		error_ = reason;
	return false;
}

long TarReader::readData(TarBlock& block)
{
	if (remaining_ == 0)
		return 0;
	// Data is padded to whole blocks, so a short block is a fault even if it holds all the
	// remaining bytes. A size of 1000 gives 512, then 488, then 0.
	if (readBlock(block) != long(kTarBlockSize)) {
		fail("read failed");
		return -1;
	}
	long length = long(std::min<uint64_t>(remaining_, kTarBlockSize));
	remaining_ -= uint64_t(length);
	return length;
}

bool TarReader::next(TarHeader& entry)
{
	if (!error_.empty())
		return false;
	TarBlock block;
	// The data the caller left unread (as for entries it does not extract).
	while (remaining_ > 0)
		if (readData(block) < 0)
			return false;
	for (;;) {
		long n = readBlock(block);
		// error_ stays empty here, which is how the caller tells the end of the data from a fault.
		if (n == 0)
			return false;
		if (n != long(kTarBlockSize))
			return fail("cannot read full tar_header: " + std::to_string(n));
		switch (parseTarHeader(block, entry)) {
		case TarHeaderStatus::zero:
			// Zero blocks do not end the archive: reading goes on until the source returns 0,
			// which takes a gzip source through to its trailer.
			continue;
		case TarHeaderStatus::badChecksum:
			return fail("bad header csum");
		case TarHeaderStatus::badSize:
			return fail("bad size field");
		case TarHeaderStatus::valid:
			break;
		}
		// Set before readMetadata, which reads through readData and its countdown.
		remaining_ = entry.size;
		if (entry.type == kTarPaxHeader || entry.type == kTarPaxGlobal) {
			if (!takePaxHeader(entry))
				return false;
			continue;
		}
		if (entry.type != kTarLongName)
			break;
		std::string name;
		if (!readMetadata(entry, "long name", name))
			return false;
		longName_.assign(name.c_str(), strnlen(name.c_str(), name.size()));
		haveLongName_ = true;
	}
	if (haveLongName_) {
		entry.name = std::move(longName_);
		longName_.clear();
		haveLongName_ = false;
	}
	if (pax_.path)
		entry.name = std::move(*pax_.path);
	if (pax_.linkPath)
		entry.linkName = std::move(*pax_.linkPath);
	// A moved-from optional still holds a value, so without this reset the next entry would take a
	// stale path.
	pax_ = {};
	return true;
}

bool TarReader::readMetadata(const TarHeader& entry, const char* what, std::string& data)
{
	if (entry.size > kTarMaxLongName)
		return fail(std::string(what) + " too long: " + std::to_string(entry.size));
	TarBlock block;
	for (long length; (length = readData(block)) > 0;)
		data.append(block.data(), size_t(length));
	// After a failed read remaining_ is still above 0, and readData has recorded the error.
	return remaining_ == 0;
}

bool TarReader::takePaxHeader(const TarHeader& entry)
{
	std::string records;
	if (!readMetadata(entry, "pax header", records))
		return false;
	bool global = entry.type == kTarPaxGlobal;
	PaxFields fields;
	// Records for the next entry add up in pax_ over several headers; global ones land in the
	// local fields, only to be checked below.
	std::string wrong = readPaxRecords(records, global ? fields : pax_);
	if (!wrong.empty())
		return fail("bad pax header: " + wrong);
	// A path for every later entry would put them all in one place.
	if (fields.path || fields.linkPath)
		return fail("bad pax header: a global " + std::string(fields.path ? "path" : "linkpath"));
	return true;
}

std::string splitTarEntryName(const std::string& name, std::vector<std::string>& parts)
{
	parts.clear();
	if (!name.empty() && name[0] == '/')
		return "absolute name";
	size_t start = 0;
	while (start <= name.size()) {
		// Without a further slash the part runs to the end of the name, and start then passes it,
		// ending the loop: "./files/a/" gives "files" and "a".
		size_t end = std::min(name.find('/', start), name.size());
		std::string part = name.substr(start, end - start);
		if (part == "..")
			return "'..' in name";
		if (!part.empty() && part != ".")
			parts.push_back(std::move(part));
		start = end + 1;
	}
	return "";
}
