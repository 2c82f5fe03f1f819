// RefObject, the reference-counted root of every server object, and ref<T>,
// the holder that keeps one alive. Counts are plain: server objects live on
// the main thread only.
#pragma once

#include <cstdint>
#include <utility>

// The only interface id that queryInterface answers: the object-list interface.
constexpr uint32_t IID_OBJECT_LIST = 20;

class RefObject {
public:
	RefObject() = default;
	// A copy is a new object: it starts with no holders of its own.
	RefObject(const RefObject&) {}
	RefObject& operator=(const RefObject&) { return *this; }
	virtual ~RefObject() = default;

	virtual void retain() { ++count_; }
	// Deletes the object when the last holder lets go.
	virtual void release()
	{
		if (--count_ == 0)
			delete this;
	}
	virtual RefObject* queryInterface(uint32_t) { return nullptr; }
	uint32_t refCount() const { return count_; }

private:
	uint32_t count_ = 0;
};

// Holds one reference. Assigning retains the new object before releasing the
// old one, so assigning the held object to itself is safe.
template <class T>
class ref {
public:
	ref() = default;
	ref(T* p) : p_(p) { hold(); }
	ref(const ref& o) : p_(o.p_) { hold(); }
	ref(ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
	template <class U>
	ref(const ref<U>& o) : p_(o.get())
	{
		hold();
	}
	~ref() { drop(p_); }

	ref& operator=(T* p)
	{
		if (p)
			p->retain();
		T* old = std::exchange(p_, p);
		drop(old);
		return *this;
	}
	ref& operator=(const ref& o) { return *this = o.p_; }
	ref& operator=(ref&& o) noexcept
	{
		if (this != &o) {
			T* old = std::exchange(p_, std::exchange(o.p_, nullptr));
			drop(old);
		}
		return *this;
	}

	T* get() const { return p_; }
	T* operator->() const { return p_; }
	T& operator*() const { return *p_; }
	explicit operator bool() const { return p_ != nullptr; }
	void reset() { *this = nullptr; }
	friend bool operator==(const ref& a, const ref& b) { return a.p_ == b.p_; }

private:
	void hold()
	{
		if (p_)
			p_->retain();
	}
	static void drop(T* p)
	{
		if (p)
			p->release();
	}
	T* p_ = nullptr;
};
