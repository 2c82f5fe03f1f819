// The Files map's start on a store of many files: SrvFiles::init() over a
// tree whose every entry the store already holds (an imported store: each
// entry is found again) and over one the store holds nothing of (each entry
// is added), against the floor of any such start: a walk of the same tree
// that stats every entry. A tree of N entries is N / 100 folders of 99 files,
// the same 99 names in every folder. One iteration is one start of a fresh map.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/schema/common.h"
#include "bench/run_size.h"
#include "common/msgmap/map_services.h"
#include "platform/courier/allocator.h"
#include "platform/courier/runner.h"
#include "server/files/server_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFilesPerFolder = 99;

std::string folderName(uint32_t folder) { return "folder" + std::to_string(folder); }
std::string fileName(uint32_t file) { return "item" + std::to_string(file) + ".dat"; }

// A fresh files folder of entries entries under /tmp, removed with everything in it.
class Tree {
public:
	explicit Tree(uint32_t entries) : folders_(entries / (kFilesPerFolder + 1))
	{
		char name[] = "/tmp/files_start_bench.XXXXXX";
		path_ = mkdtemp(name) ? name : "";
		if (path_.empty())
			return;
		for (uint32_t folder = 0; folder < folders_; folder++) {
			fs::create_directories(files() + folderName(folder));
			for (uint32_t file = 0; file < kFilesPerFolder; file++)
				std::ofstream(files() + folderName(folder) + "/" + fileName(file)) << "x";
		}
	}
	~Tree()
	{
		if (!path_.empty())
			fs::remove_all(path_);
	}
	bool made() const { return !path_.empty(); }
	std::string files() const { return path_ + "/files/"; }
	uint32_t entries() const { return folders_ * (kFilesPerFolder + 1); }

	// An object for every entry, as loading the store puts them into the map.
	void store(SrvFiles& map) const
	{
		for (uint32_t folder = 0; folder < folders_; folder++) {
			uint32_t folderId = add(map, folderName(folder), BADID, File::kDirectory);
			for (uint32_t file = 0; file < kFilesPerFolder; file++)
				add(map, fileName(file), folderId, 0);
		}
	}

private:
	static uint32_t add(SrvFiles& map, const std::string& name, uint32_t parentId, uint32_t kind)
	{
		ref<File> f(new File);
		f->name = name;
		f->parentID = parentId;
		f->type = kind;
		return map.add(f.get());
	}

	std::string path_;
	uint32_t folders_;
};

void BM_FilesStart(benchmark::State& state)
{
	Tree tree(uint32_t(state.range(0)));
	const bool imported = state.range(1) != 0;
	if (!tree.made()) {
		state.SkipWithError("no folder under /tmp");
		return;
	}
	Common common;
	common.filesFolder().set(tree.files());
	zt::ThinRunner runner;  // the watcher's
	size_t listed = 0;
	for (auto _ : state) {
		state.PauseTiming();
		zt::Allocator ids{kFirstSharedId, kLastSharedId};
		MapServices services{.sharedIds = &ids};
		ref<SrvFiles> map(new SrvFiles);
		map->setServices(services);
		map->id = 5;
		if (imported)
			tree.store(*map);
		state.ResumeTiming();
		map->init();
		state.PauseTiming();
		listed = map->size();
		map->stop();
		map = nullptr;
		state.ResumeTiming();
	}
	if (listed != tree.entries())
		state.SkipWithError(
			("the map listed " + std::to_string(listed) + " of " + std::to_string(tree.entries())).c_str());
	state.SetLabel("vs BM_StatWalk/" + std::to_string(state.range(0)));
}

// Every entry of the tree stat()ed: what any start that looks at each entry pays.
void BM_StatWalk(benchmark::State& state)
{
	Tree tree(uint32_t(state.range(0)));
	if (!tree.made()) {
		state.SkipWithError("no folder under /tmp");
		return;
	}
	size_t seen = 0;
	for (auto _ : state) {
		seen = 0;
		for (const fs::directory_entry& entry : fs::recursive_directory_iterator(tree.files())) {
			struct stat st;
			seen += ::stat(entry.path().c_str(), &st) == 0;
		}
		benchmark::DoNotOptimize(seen);
	}
	if (seen != tree.entries())
		state.SkipWithError(("the walk met " + std::to_string(seen) + " of " + std::to_string(tree.entries())).c_str());
}

void Sizes(benchmark::internal::Benchmark* b)
{
	b->Args({1000, 1});
	if (bench::smokeRun())
		return;
	b->Args({10000, 1})->Args({10000, 0});
}

void WalkSizes(benchmark::internal::Benchmark* b)
{
	b->Arg(1000);
	if (!bench::smokeRun())
		b->Arg(10000);
}

BENCHMARK(BM_FilesStart)->Apply(Sizes)->ArgNames({"entries", "imported"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatWalk)->Apply(WalkSizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
