// The heap bytes a benchmark program holds: every operator new and delete of
// a program that links heap_counter is counted by the size the allocator
// really hands out.
#pragma once

long long heapLiveBytes();
