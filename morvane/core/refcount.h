#pragma once
// Intrusive reference counting and the Object base of shared resources.
#include <cstdint>
#include <utility>

#include "morvane/string/string.h"

class RefCount {
public:
    RefCount() = default;
    // A static object handed out as a reference starts at 2 so that no
    // release can delete it.
    explicit RefCount(int32_t initialCount) : refCount_(initialCount) {}
    // A copy is a new object owned by its creator.
    RefCount(const RefCount&) : refCount_(1) {}
    RefCount& operator=(const RefCount&) { return *this; }
    virtual ~RefCount() = default;

    virtual int32_t addRef() { return ++refCount_; }
    virtual int32_t release() {
        if (--refCount_ == 0) {
            delete this;
            return 0;
        }
        return refCount_;
    }
    int32_t refCount() const { return refCount_; }

private:
    int32_t refCount_ = 1;
};

class Object : public RefCount {
public:
    using RefCount::RefCount;
    virtual String className() const { return String("Object"); }
    virtual uint32_t memoryUsage() const { return 0; }
    virtual bool isLocked() const { return false; }
};

// Holder of one reference. Constructing from a pointer adopts the caller's
// reference (the one `new` gave it); share() adds a reference instead.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* adopted) : p_(adopted) {}
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_) p_->addRef();
    }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : p_(o.get()) {
        if (p_) p_->addRef();
    }
    ~RefPtr() {
        if (p_) p_->release();
    }
    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    static RefPtr share(T* p) {
        if (p) p->addRef();
        return RefPtr(p);
    }
    void reset(T* adopted = nullptr) { RefPtr(adopted).swap(*this); }
    // Gives the held reference to the caller.
    T* detach() { return std::exchange(p_, nullptr); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
