// WorkerThread: a POSIX thread running one callable. Destroying the object
// joins the thread. threadStart is the routine handed to pthread_create.
#pragma once

#include <functional>
#include <pthread.h>

// What the new thread owns: its own copy of the callable and its argument.
struct ThreadStartRecord {
	std::function<void*(void*)> body;
	void* userData = nullptr;
};

// Calls the record's body with its user data, then destroys the record and
// returns the body's result as the thread's exit value.
extern "C" void* threadStart(void* record);

class WorkerThread {
public:
	explicit WorkerThread(std::function<void()> body);
	~WorkerThread();  // joins
	WorkerThread(const WorkerThread&) = delete;
	WorkerThread& operator=(const WorkerThread&) = delete;

	bool started() const { return started_; }
	// Joins when the thread has ended; false while it still runs.
	bool tryJoin();

private:
	pthread_t thread_{};
	bool started_ = false;
	bool joined_ = false;
};
