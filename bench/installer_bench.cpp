// Installing a 16 MiB package with the built installer (read from standard
// input, signature checked, files unpacked through the transaction and
// committed) beside the usual tools doing the same work on the same content:
// `tar xzf` of a gzip tarball and `sha256sum` of every file it gave, by
// turns in the same run (each installation is followed by one tar and
// sha256sum pass).
#include "tests/installer/package_maker/test_package.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/by_turns.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFiles = 16;
constexpr size_t kFileBytes = 1 << 20;  // 16 MiB in all
constexpr int64_t kPasses = 10;

// Text that compresses about as well as programs and their data do.
std::string fileContent(uint32_t seed)
{
	static const char* const kWords[] = {"probe", "device", "link", "0x1f", "map", "\n", "service", "up", "down", "=",
		"interface", "ether1", "10.0.0.", "notify", " ", "\t"};
	std::string text;
	for (uint32_t x = seed * 2654435761u + 1; text.size() < kFileBytes; x = x * 1103515245 + 12345) {
		text += kWords[(x >> 16) % 16];
		text += std::to_string((x >> 8) % 256);
	}
	text.resize(kFileBytes);
	return text;
}

struct Workload {
	Workload()
	{
		dir = (fs::temp_directory_path() / ("wardex-installer-bench." + std::to_string(::getpid()))).string();
		fs::create_directories(dir + "/content/bin");
		wardex::test::TestPackage p;
		p.name = "bulk";
		p.version = 0x07026601;  // needs the Ed25519 form
		for (size_t n = 0; n < kFiles; ++n) {
			std::string name = "bin/file" + std::to_string(n);
			std::string data = fileContent(uint32_t(n));
			p.files.push_back({name, data, 0100755});
			std::ofstream(dir + "/content/" + name, std::ios::binary) << data;
		}
		package = dir + "/bulk.tpk";
		std::ofstream(package, std::ios::binary) << wardex::test::packageFile(p);
		tarball = dir + "/bulk.tar.gz";
		ok = std::system(("tar czf " + tarball + " -C " + dir + "/content bin").c_str()) == 0;
	}
	~Workload() { fs::remove_all(dir); }

	std::string dir, package, tarball;
	bool ok = false;
};

const Workload& workload()
{
	static Workload w;
	return w;
}

void freshFolder(const std::string& path, const std::string& inside)
{
	fs::remove_all(path);
	fs::create_directories(path + inside);
}

// One tar and sha256sum pass into a fresh folder, in seconds; negative when it failed.
double timedTarAndSha256(int64_t)
{
	const Workload& w = workload();
	std::string out = w.dir + "/untarred";
	freshFolder(out, "");
	std::string command = "tar xzf " + w.tarball + " -C " + out + " && sha256sum " + out + "/bin/* > /dev/null";
	bench::Stopwatch watch;
	return std::system(command.c_str()) == 0 ? watch.seconds() : -1;
}
bench::ByTurns<double> tarTurns(timedTarAndSha256);

void BM_InstallPackage(benchmark::State& state)
{
	const Workload& w = workload();
	std::string root = w.dir + "/root";
	std::string command = "ZT_ROOT=" + root + " " INSTALLER_BIN " -q - < " + w.package + " > /dev/null";
	for (auto _ : state) {
		freshFolder(root, "/flash/var/pdb");
		fs::create_directories(root + "/ram");
		bench::Stopwatch watch;
		if (std::system(command.c_str()) != 0 || !fs::exists(root + "/flash/bin/file15")) {
			state.SkipWithError("installation failed");
			break;
		}
		state.SetIterationTime(watch.seconds());
		if (w.ok)
			tarTurns.take();
	}
	state.SetBytesProcessed(int64_t(state.iterations() * kFiles * kFileBytes));
	state.SetLabel("vs BM_TarExtractAndSha256");
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->Iterations(bench::turnCount(kPasses))->UseManualTime();

// The passes taken by turns with the installations; its own when those did not run.
void BM_TarExtractAndSha256(benchmark::State& state)
{
	if (!workload().ok) {
		state.SkipWithError("tar could not make the tarball");
		return;
	}
	bench::reportTurns(state, tarTurns, 0, "tar or sha256sum failed");
	state.SetBytesProcessed(int64_t(state.iterations() * kFiles * kFileBytes));
	state.SetLabel("measured by turns with BM_InstallPackage");
}
BENCHMARK(BM_TarExtractAndSha256)
	->Unit(benchmark::kMillisecond)
	->Iterations(bench::turnCount(kPasses))
	->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
