// The black list of a discovery: a router address list whose addresses a
// run does not examine. The list is followed on the bus; whether an address
// is in it is asked of the kernel's address-list device. Both go through
// BlackListSource so that tests can stand in for the router.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// One followed list; dropping it stops following.
class BlackListWatch {
public:
	virtual ~BlackListWatch() = default;
	// The router's identifier of the list; BADID until it is known.
	virtual uint32_t listId() const = 0;
};

class BlackListSource {
public:
	virtual ~BlackListSource() = default;
	// Follows the address list called name; changed runs on every value received.
	virtual std::unique_ptr<BlackListWatch> watch(const std::string& name, std::function<void()> changed) = 0;
	// Whether address (network order) is in list listId; false when the
	// device is absent or says no.
	virtual bool holds(uint32_t listId, uint32_t address) = 0;
};

// The router's: the address-list service [20, 34] and the device already
// opened at addressListFd (-1: absent, nothing is ever held).
std::unique_ptr<BlackListSource> routerBlackList(int addressListFd);
