#include "platform/kitbag/holder.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "platform/bedrock/paths.h"
#include "platform/courier/lstream.h"
#include "platform/kitbag/files.h"

namespace zt {

namespace {

bool readWholeFile(const std::string& path, std::string& bytes)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return false;
	std::ostringstream s;
	s << in.rdbuf();
	bytes = s.str();
	return true;
}

// Creates the directories above path, as mkdir -p would.
void makeParents(const std::string& path)
{
	for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
		::mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

AHolder::AHolder(std::string storePath) : storePath_(std::move(storePath)) {}

AHolder::~AHolder() = default;

std::unique_ptr<HolderRecord> AHolder::copyOf(const HolderRecord& record)
{
	auto copy = newRecord();
	copyRecord(*copy, record);
	return copy;
}

void AHolder::init()
{
	record_ = getDefaultCfg();
	std::string bytes;
	if (readWholeFile(platformPath(storePath_), bytes)) {
		message stored;
		if (stored.parse(bytes) == ParseError::None)
			record_->load(stored);
		else
			zt::logWarning({}, storePath_ + ": stored record unreadable, using defaults");
	}
	auto first = copyOf(*record_);
	message reply = onChange(nullptr, *first);
	if (!isError(reply))
		record_ = std::move(first);
}

bool AHolder::store()
{
	message m;
	record_->save(m);
	std::string path = platformPath(storePath_);
	makeParents(path);
	// The record can hold what a client set: keep it private to the owner.
	if (!writeFileAtomic(path, m.flatten(), 0600)) {
		zt::logError({}, storePath_ + ": cannot store the record");
		return false;
	}
	return true;
}

void AHolder::changed(bool storeIt)
{
	if (!record_)
		return;
	if (storeIt)
		store();
	message m;
	record_->save(m);
	sendNotify(m);
}

message AHolder::cmdGet(const message&)
{
	message m;
	if (record_)
		record_->save(m);
	return m;
}

message AHolder::cmdSet(const message& request)
{
	if (!record_)
		return failedMsg("not initialised");
	auto proposed = copyOf(*record_);
	proposed->load(request);
	message reply = onChange(record_.get(), *proposed);
	if (isError(reply))
		return reply;
	// apply() may have changed the record it was given the old one of (a
	// state text, a job): carry over only what the client set.
	auto next = copyOf(*record_);
	next->load(request);
	record_ = std::move(next);
	changed(true);
	return reply;
}

message AHolder::getObject(uint32_t) { return cmdGet({}); }

}  // namespace zt
