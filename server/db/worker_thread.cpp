/*
 * Runs a callable on a POSIX thread: the constructor moves it into a heap record, which
 * threadStart frees once the body has returned, and the thread is joined by a successful tryJoin
 * or else by the destructor, which blocks until the body ends.
 */
#include "server/db/worker_thread.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/courier/lstream.h"

extern "C" void* threadStart(void* arg)
{
	auto* record = static_cast<ThreadStartRecord*>(arg);
	void* result = record->body(record->userData);
	delete record;
	return result;
}

WorkerThread::WorkerThread(std::function<void()> body)
{
	auto* record = new ThreadStartRecord;
	record->body = [body = std::move(body)](void*) -> void* {
		body();
		return nullptr;
	};
	int rc = pthread_create(&thread_, nullptr, threadStart, record);
	if (rc != 0) {
		zt::logError({}, "pthread_create: " + std::to_string(rc) + ":" + std::strerror(rc));
		// No thread was created to free the record, so it is freed here.
		delete record;
		return;
	}
	started_ = true;
}

WorkerThread::~WorkerThread()
{
	if (!started_ || joined_)
		return;
	int rc;
	while ((rc = pthread_join(thread_, nullptr)) == EINTR) {
	}
	if (rc != 0)
		zt::logError({}, "pthread_join: " + std::string(std::strerror(rc)) + " " + std::to_string(rc));
}

bool WorkerThread::tryJoin()
{
	if (!started_ || joined_)
		return true;
	if (pthread_tryjoin_np(thread_, nullptr) != 0)
		return false;
	joined_ = true;
	return true;
}
