// The router's address lists seen through the bus and the address-list device.
#include "server/discovery/black_list.h"

#include <arpa/inet.h>
#include <sys/ioctl.h>

#include "base/object/values.h"
#include "platform/courier/keys.h"
#include "platform/courier/remote_object.h"

namespace {

// The device's membership query: written 20 bytes, type 'x', number 1.
constexpr unsigned long kAddressListQuery = 0x80147801;
constexpr uint32_t kAddressListService[] = {20, 34};
constexpr uint32_t kGetByName = 1;

// Handed to the device as raw memory, so the order and width of the fields are part of its
// interface.
struct AddressListQuery {
	uint32_t listId;
	uint32_t address;  // network order
	uint32_t reserved[3];
};
static_assert(sizeof(AddressListQuery) == 20, "the device reads exactly 20 bytes");

class RemoteListWatch : public BlackListWatch {
public:
	RemoteListWatch(const std::string& name, std::function<void()> changed)
	{
		zt::message request;
		request.insert_vector(zt::SYS_TO,
			std::vector<uint32_t>(std::begin(kAddressListService), std::end(kAddressListService)));
		request.insert(zt::SYS_COMMAND, kGetByName);
		request.insert(zt::OBJ_NAME, name);
		// The callback passes no value on: the owner asks listId() when it is told of a change. An
		// empty changed is allowed.
		remote_ = std::make_unique<zt::RemoteObject>(request, zt::RemoteObject::MODE_WATCH,
			[changed = std::move(changed)](const zt::message&) {
				if (changed)
					changed();
			});
	}
	// BADID covers two cases: no value has arrived yet, or the value carries no identifier.
	uint32_t listId() const override
	{
		return remote_->hasValue() ? remote_->value().get<uint32_t>(zt::OBJ_ID, BADID) : BADID;
	}

private:
	// Owning the remote object ties the subscription to the watch: destroying one destroys the
	// other.
	std::unique_ptr<zt::RemoteObject> remote_;
};

// Borrows the descriptor and does not close it, so it must stay open as long as holds is called.
class RouterBlackList : public BlackListSource {
public:
	explicit RouterBlackList(int fd) : fd_(fd) {}
	std::unique_ptr<BlackListWatch> watch(const std::string& name, std::function<void()> changed) override
	{
		return std::make_unique<RemoteListWatch>(name, std::move(changed));
	}
	bool holds(uint32_t listId, uint32_t address) override
	{
		if (fd_ < 0)
			return false;
		AddressListQuery query{listId, address, {0, 0, 0}};
		// Only a result of 0 means the address is in the list; a failed call counts as a no.
		return ::ioctl(fd_, kAddressListQuery, &query) == 0;
	}

private:
	int fd_;
};

}  // namespace

std::unique_ptr<BlackListSource> routerBlackList(int addressListFd)
{
	return std::make_unique<RouterBlackList>(addressListFd);
}
