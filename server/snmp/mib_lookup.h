// Looking up the MIB node that describes a value: the deepest node along an
// OID that is an accessible object (a column or scalar), the components
// after it being the instance index. For formatting the values oid() reads.
#pragma once

#include <cstdint>
#include <vector>

class BaseObject;
class PlainObjectList;

// The child of node (none: a top node) whose last component is number.
BaseObject* mibChildByNumber(PlainObjectList& nodes, const BaseObject* node, uint32_t number);
// The deepest node on the way down oid whose access is neither 0 nor -1;
// none for an empty OID, an unknown first component, or no such node.
BaseObject* mibNodeForOid(PlainObjectList& nodes, const std::vector<uint32_t>& oid);
