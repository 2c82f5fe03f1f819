// Renders what the change record holds into the reply: a pending full
// refresh redraws the whole window; otherwise each recorded parent, nearest
// the root first, is rendered by its peer, except inside components already
// drawn whole. Components that went away are disposed and lose their render
// state. A recorded component without a peer is skipped.
#pragma once

#include "webtoolkit/engine/render_context.h"
#include "webtoolkit/engine/server_update_manager.h"

namespace ovk {

class Window;

// Whether a full refresh was rendered (the caller then writes the root's
// layout direction).
bool renderRecordedUpdates(RenderContext* context, ServerUpdateRecorder& record, Window* window);

} // namespace ovk
