// The arguments a map command carries itself (not the object's fields): its
// id, the object to go before, the page and the field mask. Each is checked
// for presence and kind before the command runs, for every map at once, so
// that no command acts on the default a missing or mistyped argument reads
// as (the first object for a get without id, nothing for a remove).
#pragma once

#include "platform/courier/message.h"

// The refusal of request's own arguments: ERR_BAD_ARGUMENT naming a command
// field that is not a number, or one of the wrong kind; ERR_MISSING_ID
// "missing id" for a get, set, remove or move without its id. Empty when
// they fit.
zt::message commandArgumentMisfit(const zt::message& request);
