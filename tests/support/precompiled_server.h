// The precompiled header of the test programs that link the server: the
// tests' own (precompiled.h) and the object model, maps and schema headers
// that nearly every server test reaches.
#pragma once

#include "tests/support/precompiled.h"

#include "base/object/base_object.h"
#include "base/object/interface.h"
#include "base/object/registry.h"
#include "base/schema/common.h"
#include "base/schema/config_types.h"
#include "base/schema/device_types.h"
#include "base/schema/map_types.h"
#include "base/schema/rule_types.h"
#include "base/schema/type_numbers.h"
#include "common/maps/handlers.h"
#include "common/msgmap/amap.h"
#include "common/msgmap/amsgmap.h"
#include "common/msgmap/typed_map.h"
#include "server/db/database.h"
#include "server/monitor/device_work.h"
