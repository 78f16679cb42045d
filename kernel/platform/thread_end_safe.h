#pragma once

// A per-thread object that the end of its thread leaves alone.
//
// With MinGW-w64 a thread_local object whose destructor is not trivial is
// unsafe in two ways, both seen when many simulations run on many threads:
//  - its destructor runs after the runtime has already freed the object's
//    storage (the storage's own end-of-thread release comes first), so it
//    reads and frees whatever now lies there;
//  - at the end of a std::thread the destructor is followed by a FreeLibrary,
//    made while the pthread runtime holds its global lock. A process thread
//    that ends at the same moment holds the system's loader lock while its
//    own end waits for that same pthread lock: the two threads wait for each
//    other for ever, and with them every thread that ends or loads later.
// So on MinGW the thread-local objects of this library that own something
// are kept in storage that needs no destructor: the object is made on first
// use and never destroyed by the end of its thread. Its owner frees what the
// object holds before that (each use says when). Elsewhere a thread_local
// object is destroyed as usual.

#include <new>

namespace sim::platform {

template <class T>
class ThreadEndSafe {
public:
    T& get()
    {
        if (!made_) {
            ::new (static_cast<void*>(storage_)) T();
            made_ = true;
        }
        return *std::launder(reinterpret_cast<T*>(storage_));
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    bool made_ = false;
};

} // namespace sim::platform
