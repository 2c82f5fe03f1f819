// The service the browser's client engine posts every client message to, and
// that answers each with one server message: "initialize" renders the whole
// window; an update applies the browser's input and renders what changed.
// A message that is not whole and well-formed is refused with 400 before any
// of it is applied.
#pragma once

#include "webtoolkit/engine/service.h"

namespace ovk {

class SynchronizeService : public Service {
public:
	SynchronizeService();
	std::string getClassName() const override { return "SynchronizeService"; }
	std::string getId() const override { return "OVK.Synchronize"; }
	void service(Reference<Connection>& connection) override;
};

} // namespace ovk
