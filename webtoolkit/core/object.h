// The toolkit's counted root object, the Reference that holds it, and the
// boxed plain values (text, integer, flag, integer list, int-keyed map) that
// properties and browser input carry. Not thread-safe beyond the count.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovk {

class OVKMap;
class OVKIntVector;
class StyledItem; // values.h

// The atomic count shared by every counted class of the toolkit. A new
// object has count 0; the first Reference takes it to 1 and the last release
// deletes it. Atomic, because shared singletons (fonts, colours, renderers)
// and the session-wide objects are held and dropped on several threads.
class RefCounted {
public:
	RefCounted() = default;
	RefCounted(const RefCounted&) = delete;
	RefCounted& operator=(const RefCounted&) = delete;
	virtual ~RefCounted() = default;
	void addRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
	void release() const
	{
		if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
			delete this;
	}
	int refCount() const { return count_.load(std::memory_order_relaxed); }

private:
	mutable std::atomic<int> count_{0};
};

// The count of the classes shared across request threads (application,
// services, connections).
using SyncRefCount = RefCounted;

// Every toolkit value, component, model and event. An operation that is given
// a new object and refuses it (a child a container does not take, a value
// with no place) frees it: a caller that still needs such an object holds a
// Reference to it first.
class OVKObject : public RefCounted {
public:
	virtual std::string getClassName() const = 0;
	virtual OVKMap* asMap() { return nullptr; }
	virtual OVKIntVector* asIntVector() { return nullptr; }
	virtual bool boolValue() const { return false; }
	virtual int intValue() const { return 0; }
	virtual std::string toString() const { return std::string(); }
	// Null in every toolkit class; an application object may answer with
	// itself to give list items their own colours and font.
	virtual StyledItem* asStyledItem() { return nullptr; }
};

// The one owner type: holds one counted reference to a T (OVKObject or one of
// the shared classes with the same addRef/release pair) or null.
template <class T> class Reference {
public:
	Reference() = default;
	Reference(T* p) : p_(p) { take(p_); }
	Reference(const Reference& o) : p_(o.p_) { take(p_); }
	Reference(Reference&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
	template <class U> Reference(const Reference<U>& o) : p_(o.get()) { take(p_); }
	~Reference() { drop(p_); }

	// The new object is counted before the old one is released, so storing the
	// object a Reference already holds never frees it.
	Reference& operator=(T* p)
	{
		take(p);
		T* old = p_;
		p_ = p;
		drop(old);
		return *this;
	}
	Reference& operator=(const Reference& o) { return *this = o.p_; }
	Reference& operator=(Reference&& o) noexcept
	{
		if (this != &o) {
			T* old = p_;
			p_ = o.p_;
			o.p_ = nullptr;
			drop(old);
		}
		return *this;
	}

	T* get() const { return p_; }
	T* operator->() const { return p_; }
	T& operator*() const { return *p_; }
	explicit operator bool() const { return p_ != nullptr; }
	bool operator==(const T* p) const { return p_ == p; }
	bool operator==(const Reference& o) const { return p_ == o.p_; }

private:
	static void take(T* p)
	{
		if (p)
			p->addRef();
	}
	static void drop(T* p)
	{
		if (p)
			p->release();
	}
	T* p_ = nullptr;
};

// Holds an object across a call that may drop its last other reference. An
// object that no Reference holds yet (a new one, or one on the stack) is left
// uncounted, so that holding it here does not delete it afterwards.
template <class T> Reference<T> keepAlive(T* p)
{
	return p && p->refCount() > 0 ? Reference<T>(p) : Reference<T>();
}

class OVKString : public OVKObject {
public:
	explicit OVKString(std::string text) : text_(std::move(text)) {}
	std::string getClassName() const override { return "OVKString"; }
	bool boolValue() const override;
	int intValue() const override;
	std::string toString() const override { return text_; }

private:
	std::string text_;
};

class OVKInteger : public OVKObject {
public:
	explicit OVKInteger(int value) : value_(value) {}
	std::string getClassName() const override { return "OVKInteger"; }
	int intValue() const override { return value_; }
	std::string toString() const override { return std::to_string(value_); }

private:
	int value_;
};

class OVKBoolean : public OVKObject {
public:
	explicit OVKBoolean(bool value) : value_(value) {}
	std::string getClassName() const override { return "OVKBoolean"; }
	bool boolValue() const override { return value_; }
	int intValue() const override { return value_ ? 1 : 0; }
	std::string toString() const override { return value_ ? "true" : "false"; }

private:
	bool value_;
};

class OVKIntVector : public OVKObject {
public:
	OVKIntVector() = default;
	explicit OVKIntVector(std::vector<int> values) : values_(std::move(values)) {}
	std::string getClassName() const override { return "OVKIntVector"; }
	OVKIntVector* asIntVector() override { return this; }
	void push_back(int v) { values_.push_back(v); }
	const std::vector<int>& values() const { return values_; }
	size_t size() const { return values_.size(); }

private:
	std::vector<int> values_;
};

class OVKMap : public OVKObject {
public:
	std::string getClassName() const override { return "OVKMap"; }
	OVKMap* asMap() override { return this; }
	// Borrowed: the map keeps its reference.
	OVKObject* getProperty(int id) const;
	// A null value removes the entry.
	void setProperty(int id, OVKObject* value);
	void removeProperty(int id);
	size_t size() const { return values_.size(); }

private:
	std::map<int, Reference<OVKObject>> values_;
};

} // namespace ovk
