// Reads of devices on their way, and what a time-out of one does to the others.
#include "server/snmp/snmp_device_reads.h"

#include <algorithm>

#include "platform/courier/clock.h"
#include "platform/courier/errors.h"
#include "server/calc/snmp_rests.h"

// Held by the caller; releasing it withdraws the read.
class SnmpDeviceReads::Read : public RefObject {
public:
	~Read() override
	{
		if (owner)
			owner->released(*this);
	}

	SnmpDeviceReads* owner = nullptr;  // none once it is answered, failed or its owner went
	Device device;
	uint64_t serial = 0;  // names it in the answer's callback, which must not hold it
	Send send;            // none once sent
	Done done;
	Failed failed;
	ref<RefObject> sent;  // the read on its way; none while it waits
};

SnmpDeviceReads::~SnmpDeviceReads()
{
	for (auto& entry : reads_)
		for (Read* read : entry.second)
			read->owner = nullptr;
}

ref<RefObject> SnmpDeviceReads::read(const Device& device, Send send, Done done, Failed failed)
{
	ref<Read> read(new Read);
	read->owner = this;
	read->device = device;
	read->serial = nextSerial_++;
	read->send = std::move(send);
	read->done = std::move(done);
	read->failed = std::move(failed);
	std::vector<Read*>& reads = reads_[device];
	// A device that timed out before: whatever is on its way to it is its
	// trial, and this read waits for the outcome.
	const bool onTrial = backoff_.timedOutBefore(device) && !reads.empty();
	reads.push_back(read.get());
	if (!onTrial)
		start(*read);
	return read;
}

void SnmpDeviceReads::start(Read& read)
{
	Send send = std::move(read.send);
	read.send = nullptr;
	read.sent = send([this, device = read.device, serial = read.serial](const std::vector<zt::message>& varbinds,
						 const zt::message& error) { finished(device, serial, varbinds, error); });
}

SnmpDeviceReads::Read* SnmpDeviceReads::find(const Device& device, uint64_t serial) const
{
	auto at = reads_.find(device);
	if (at == reads_.end())
		return nullptr;
	for (Read* read : at->second)
		if (read->serial == serial)
			return read;
	return nullptr;
}

std::vector<uint64_t> SnmpDeviceReads::serials(const Device& device, bool waitingOnly) const
{
	std::vector<uint64_t> found;
	if (auto at = reads_.find(device); at != reads_.end())
		for (const Read* read : at->second)
			if (!waitingOnly || !read->sent)
				found.push_back(read->serial);
	return found;
}

void SnmpDeviceReads::finished(const Device& device, uint64_t serial, const std::vector<zt::message>& varbinds,
	const zt::message& error)
{
	ref<Read> read(find(device, serial));
	if (!read)
		return;
	forget(*read);
	// This runs inside the sent read's own callback: it goes afterwards.
	ref<RefObject> sent = std::move(read->sent);
	Done done = std::move(read->done);
	read->failed = nullptr;
	const bool rests = SnmpRests::rests(error);
	if (!zt::isError(error))
		backoff_.answered(device);
	else if (rests)
		backoff_.timedOut(device, zt::clock().monotonicMs());
	if (done)
		done(varbinds, error);
	if (rests)
		failAll(device);
	else
		sendWaiting(device);
}

void SnmpDeviceReads::failAll(const Device& device)
{
	const uint64_t restsUntilMs = backoff_.restsUntilMs(device, zt::clock().monotonicMs());
	// A failure's caller may release other reads of the device, or ask new
	// ones (answered at once while the device rests): each is looked up anew.
	for (uint64_t serial : serials(device, false)) {
		ref<Read> read(find(device, serial));
		if (!read)
			continue;
		forget(*read);
		read->sent = nullptr;  // withdrawn: its own time-out would only say the same
		read->done = nullptr;
		Failed failed = std::move(read->failed);
		read->failed = nullptr;
		if (failed)
			failed(restsUntilMs);
	}
}

void SnmpDeviceReads::sendWaiting(const Device& device)
{
	for (uint64_t serial : serials(device, true))
		if (Read* read = find(device, serial); read && !read->sent)
			start(*read);
}

void SnmpDeviceReads::forget(Read& read)
{
	read.owner = nullptr;
	auto at = reads_.find(read.device);
	if (at == reads_.end())
		return;
	std::vector<Read*>& reads = at->second;
	reads.erase(std::remove(reads.begin(), reads.end(), &read), reads.end());
	if (reads.empty())
		reads_.erase(at);
}

void SnmpDeviceReads::released(Read& read)
{
	forget(read);
	// A trial read withdrawn by its caller: the first read that waits takes
	// its place, so that none waits for an outcome that never comes.
	auto at = reads_.find(read.device);
	if (at == reads_.end())
		return;
	const std::vector<Read*>& reads = at->second;
	if (std::none_of(reads.begin(), reads.end(), [](const Read* other) { return bool(other->sent); }))
		start(*reads.front());
}

size_t SnmpDeviceReads::sentCount() const
{
	size_t count = 0;
	for (const auto& entry : reads_)
		count += std::count_if(entry.second.begin(), entry.second.end(), [](const Read* r) { return bool(r->sent); });
	return count;
}

size_t SnmpDeviceReads::waitingCount() const
{
	size_t count = 0;
	for (const auto& entry : reads_)
		count += std::count_if(entry.second.begin(), entry.second.end(), [](const Read* r) { return !r->sent; });
	return count;
}
