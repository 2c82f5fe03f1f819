// The directives of the browser's table processor: init with the rollover
// and selection styles, dispose, body refresh and row refresh.
#pragma once

#include <string>
#include <vector>

namespace ovk {

class RenderContext;
class Table;
class XMLNode;

namespace tabledirective {
void renderInit(RenderContext* context, Table* table);
void renderDispose(RenderContext* context, Table* table);
void renderBodyDispose(RenderContext* context, Table* table);
void renderBodyRefresh(RenderContext* context, Table* table);
// "dispose-rows" and "init-rows" of the rows, in the order given.
void renderRowRefresh(RenderContext* context, Table* table, const std::vector<int>& rows);
}  // namespace tabledirective

}  // namespace ovk
