// Removing a tree: relative to the folders it holds open, so a tree of any
// depth goes, and in slices, so that the loop that removes an archive's
// thousands of files keeps serving its clients.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Entries removed between two calls of the caller's step.
constexpr uint64_t kRemovalSlice = 256;

// Removes path and everything below it; symbolic links are removed, never
// followed. After every kRemovalSlice entries step (when given) gets the
// count removed so far. False when something could not be removed (the rest
// still goes): one log line then says how many, the first of them and why,
// and why receives the same.
bool removeTreeInSlices(const std::string& path, const std::function<void(uint64_t removed)>& step,
	std::string* why = nullptr);
