// The main of a fuzz target in the ordinary build, where libFuzzer is not
// linked: runs the target once on an empty input and once on every file
// named or found in a named folder (its seeds), so that a target which no
// longer compiles, or whose seeds crash it, fails the tests.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Only some targets have one; a weak reference is null where none does.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

// The files to run: a file as it is, a folder's files in name order, so that
// a failure names the same seed on every run.
bool collect(const fs::path& path, std::vector<fs::path>& inputs)
{
	std::error_code error;
	if (fs::is_regular_file(path, error)) {
		inputs.push_back(path);
		return true;
	}
	if (!fs::is_directory(path, error)) {
		std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n", path.c_str());
		return false;
	}
	std::vector<fs::path> found;
	for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
		if (entry.is_regular_file())
			found.push_back(entry.path());
	if (error) {
		std::fprintf(stderr, "fuzz replay: cannot read %s: %s\n", path.c_str(), error.message().c_str());
		return false;
	}
	std::sort(found.begin(), found.end());
	inputs.insert(inputs.end(), found.begin(), found.end());
	return true;
}

// One run on a buffer of exactly the input's size, as libFuzzer gives it
// (never a null pointer, even for the empty input): a read past the end is
// the sanitizers' to find, not hidden by spare room.
void runOnce(const std::vector<char>& bytes)
{
	std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size()]);
	std::copy(bytes.begin(), bytes.end(), input.get());
	LLVMFuzzerTestOneInput(input.get(), bytes.size());
}

bool replay(const fs::path& path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file) {
		std::fprintf(stderr, "fuzz replay: cannot open %s\n", path.c_str());
		return false;
	}
	std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	// A line before each input, so that the output of a crash names its seed.
	std::fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
	std::fflush(stderr);
	runOnce(bytes);
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (LLVMFuzzerInitialize)
		LLVMFuzzerInitialize(&argc, &argv);
	std::vector<fs::path> inputs;
	for (int i = 1; i < argc; ++i)
		if (!collect(argv[i], inputs))
			return 2;
	// libFuzzer also begins with the empty input: a target without seeds
	// still runs once.
	runOnce({});
	for (const fs::path& path : inputs)
		if (!replay(path))
			return 2;
	std::printf("fuzz replay: the empty input and %zu seeds ran\n", inputs.size());
	return 0;
}
