// One run's file-system changes: every new file is written to a temporary
// file first, every removal, move and link waits as a pending operation on its
// target, and the whole set is committed in three passes, rolled back, or
// saved as a manifest for a later run. Paths are device paths (router_paths.h).
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace installer {

class FileTransaction {
public:
	enum Kind {
		kMoveExisting = 0,   // "M": move the file at the source
		kMoveTemporary = 1,  // "M": move a temporary file of this transaction
		kLink = 3,           // "L": the target becomes a symbolic link to the source
		kRemove = 4,         // "U": remove the target (a directory with its entries)
		kCopy = 5,           // during commit only: a move across file systems
	};
	struct Operation {
		Kind kind;
		std::string source;
		unsigned mode = 0;  // permission bits a temporary file gets once released
	};

	FileTransaction() = default;
	FileTransaction(const FileTransaction&) = delete;
	FileTransaction& operator=(const FileTransaction&) = delete;

	// A stream on a new temporary file (mode 0600) that becomes `target`. It
	// lands on the target's own file system when that has room for
	// `sizeEstimate` plus a tenth, else in /ram (or /tmp when /ram is absent
	// and the estimate is 0). `mode` is kept until releaseMode. A failed open
	// shows as a stream that is not open.
	std::ofstream createFile(const std::string& target, unsigned sizeEstimate, unsigned mode);
	// Gives the temporary file of `target` the mode it was created with; files
	// from a package get theirs only once the package's signature has passed.
	void releaseMode(const std::string& target);
	void scheduleRemove(const std::string& path);
	void scheduleMove(const std::string& source, const std::string& target);
	void scheduleLink(const std::string& pointsTo, const std::string& linkPath);
	// Takes `path` over as a directory: a pending removal is dropped. False
	// when another operation is pending on it or it exists as something else.
	bool claimDirectory(const std::string& path);

	bool empty() const { return operations_.empty(); }
	const std::map<std::string, Operation>& operations() const { return operations_; }

	// Removals and links, then moves, then the moves that had to become
	// copies. Failures are reported per operation and do not stop the rest.
	void commit(bool showSpinner);
	// Deletes every temporary file and forgets every operation.
	void rollback();

	// One line per operation in target order: "U target", "L target source",
	// "M target source".
	bool writeManifest(const std::string& path) const;
	// Reads a manifest into this transaction; every move becomes a move of an
	// existing file, so a roll-back afterwards deletes nothing.
	bool loadManifest(const std::string& path);

	// Whether /flash/boot and /flash keep enough free blocks once the plan is
	// carried out.
	bool hasSpace() const;

private:
	void setOperation(const std::string& target, Operation operation);
	void dropOperation(const std::string& target);
	void commitRemovalOrLink(const std::string& target, const Operation& operation);
	void commitMove(const std::string& target, Operation& operation);

	std::map<std::string, Operation> operations_;
};

}  // namespace installer
