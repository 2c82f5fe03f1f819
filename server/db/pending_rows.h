// PendingRows: the object rows changed since the last commit, one image per
// row. A row written again before its commit keeps only its newest image, and
// a row deleted after a write is only deleted: what waits for the commit is
// bounded by the rows changed, whatever the pace of the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/db/program.h"

class PendingRows {
public:
	// The row's newest image; nullopt: the row is deleted.
	void set(uint32_t id, std::optional<std::string> image);
	bool empty() const { return rows_.empty(); }
	size_t count() const { return rows_.size(); }
	// The images' bytes together.
	uint64_t imageBytes() const { return imageBytes_; }
	// The bytes the rows take once written into a program.
	uint64_t programBytes() const;
	// Appends every row in ascending id, as an insert of its image or a
	// delete, and forgets them, each image released as soon as it is
	// written.
	void moveTo(DBTransactionParams& program, uint8_t insertStatement, uint8_t deleteStatement);

private:
	std::map<uint32_t, std::optional<std::string>> rows_;
	uint64_t imageBytes_ = 0;
};
