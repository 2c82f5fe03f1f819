// Removing a tree that a backup filled: an archive may hold thousands of
// files, and the loop that removes them must keep serving its clients.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Entries removed between two calls of the caller's step.
constexpr uint64_t kRemovalSlice = 256;

// Removes path and everything below it; symbolic links are removed, never
// followed. After every kRemovalSlice entries step gets the count removed so
// far. False when something could not be removed (the rest still goes).
bool removeTreeInSlices(const std::string& path, const std::function<void(uint64_t removed)>& step);
