// One run's file-system changes: every new file is written to a temporary
// file first, every removal, move and link waits as a pending operation on its
// target, and the whole set is committed in three passes, rolled back, or
// saved as a manifest for a later run. Paths are device paths (router_paths.h).
#pragma once

#include <fstream>
#include <map>
#include <string>
#include <vector>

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
		unsigned mode = 0;    // permission bits a temporary file gets once released
		bool staged = false;  // a copy whose source is a temporary file of this transaction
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

	// Removals and links, then the moves (renames, and the copies of those
	// that cross file systems), the database and the markers last. The plan
	// stays on flash as the journal (kCommitJournal) while the commit runs. A
	// move whose source is gone and whose target is there counts as done. A
	// failed write stops the commit: the files it created and every temporary
	// are deleted, the operations forgotten, and the result is false.
	bool commit(bool showSpinner);
	// Whether a directory link put in place since the plan was made stands on
	// the way to a target the plan writes (removals pass such a link over).
	// The first is noted as the failure and nothing is changed: the staged
	// files stay, for a commit once the link is gone.
	bool blockedByLink();
	// The target whose write failed, and the system's error number; a link on
	// the way is named too, else failedLink is empty.
	const std::string& failedTarget() const { return failedTarget_; }
	int failedError() const { return failedError_; }
	const std::string& failedLink() const { return failedLink_; }
	// Deletes every temporary file and forgets every operation.
	void rollback();

	// One line per operation in target order: "U target", "L target source",
	// "M target source"; the file is replaced whole or not at all.
	bool writeManifest(const std::string& path) const;
	// Reads a manifest into this transaction. A move whose source is a
	// temporary file that a run staged for its target stays a move of a
	// temporary file, so a roll-back deletes it; every other move is a move
	// of an existing file, which a roll-back leaves alone.
	bool loadManifest(const std::string& path);

	// Whether /flash/boot and /flash keep enough free blocks once the plan is
	// carried out.
	bool hasSpace() const;

private:
	void setOperation(const std::string& target, Operation operation);
	void dropOperation(const std::string& target);
	bool commitRemovalOrLink(const std::string& target, const Operation& operation);
	bool commitMove(const std::string& target, Operation& operation, std::vector<std::string>& created);
	bool commitCopy(const std::string& target, const Operation& operation);
	void abandonCommit(const std::vector<std::string>& created);
	bool fail(const std::string& target, int error);  // notes the failure; false
	bool failAtLink(const std::string& target, const std::string& link);

	std::map<std::string, Operation> operations_;
	bool showSpinner_ = false;
	std::string failedTarget_;
	int failedError_ = 0;
	std::string failedLink_;
};

}  // namespace installer
