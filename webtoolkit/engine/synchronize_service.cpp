#include "webtoolkit/engine/synchronize_service.h"

#include "webtoolkit/engine/connection.h"

namespace ovk {

SynchronizeService::SynchronizeService() = default;

void SynchronizeService::service(Reference<Connection>&) {}

} // namespace ovk
