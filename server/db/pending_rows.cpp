// The object rows held for the next commit, one image per row.
#include "server/db/pending_rows.h"

#include "server/db/db_objects.h"
#include "server/db/db_transaction.h"

namespace {

// A statement's head (index, output type) and its end mark, an integer
// parameter (kind, index, length, 8 bytes) and a blob's head (kind, index,
// length): enough for either statement of a row besides its image.
constexpr uint64_t kRowProgramOverhead = 64;

uint64_t bytesOf(const std::optional<std::string>& image) { return image ? image->size() : 0; }

}  // namespace

void PendingRows::set(uint32_t id, std::optional<std::string> image)
{
	auto [at, added] = rows_.try_emplace(id);
	if (!added)
		imageBytes_ -= bytesOf(at->second);
	imageBytes_ += bytesOf(image);
	at->second = std::move(image);
}

uint64_t PendingRows::programBytes() const { return imageBytes_ + rows_.size() * kRowProgramOverhead; }

void PendingRows::moveTo(DBTransactionParams& program, uint8_t insertStatement, uint8_t deleteStatement)
{
	program.reserve(program.size() + programBytes());
	MessageDBObject row;
	while (!rows_.empty()) {
		auto first = rows_.begin();
		if (first->second) {
			DBTransaction::addStatement(program, insertStatement, dbprog::kNoOutput);
			row.objectId = first->first;
			row.flattened = std::move(*first->second);
			DBTransaction::bindObject(program, row);
			row.clear();
		} else {
			DBTransaction::addStatement(program, deleteStatement, dbprog::kNoOutput);
			DBTransaction::bindInt64(program, 1, first->first);
		}
		rows_.erase(first);
	}
	imageBytes_ = 0;
}
