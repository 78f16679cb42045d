#pragma once

// A per-thread object that stays out of the C++ runtime's list of what to
// destroy when a thread ends.
//
// A thread_local object whose destructor is not trivial registers itself
// with the runtime on its first use in each thread, and both runtimes the
// library is built with handle that badly in some case:
//  - glibc allocates the registration and aborts the whole program when the
//    allocation fails ("failed to register TLS destructor"), as it does in a
//    thread started when the address space is nearly used up, where the
//    library would otherwise end a run with a clear message;
//  - MinGW-w64 runs the destructor after the runtime has already freed the
//    object's storage (the storage's own end-of-thread release comes first),
//    so it reads and frees whatever now lies there; and at the end of a
//    std::thread the destructor is followed by a FreeLibrary, made while the
//    pthread runtime holds its global lock. A process thread that ends at the
//    same moment holds the system's loader lock while its own end waits for
//    that same pthread lock: the two threads wait for each other for ever.
// So the thread-local objects of this library that own something live in
// storage with no destructor: the object is made on first use. On POSIX a
// thread-specific key, made once for the type, destroys it when its thread
// ends; setting a key's value allocates nothing (glibc keeps the values of
// the first keys inside the thread's own descriptor), and should the system
// refuse a key, the object is merely not destroyed. On MinGW it is never
// destroyed by the end of its thread: its owner frees what the object holds
// before that (each use says when).

#include <new>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace sim::platform {

template <class T>
class ThreadEndSafe {
public:
    T& get()
    {
        if (!made_) {
            ::new (static_cast<void*>(storage_)) T();
            made_ = true;
            destroyAtThreadEnd();
        }
        return object();
    }

private:
    T& object() { return *std::launder(reinterpret_cast<T*>(storage_)); }

#if defined(_WIN32)
    void destroyAtThreadEnd() {}
#else
    // The key's destructor, at the end of the thread. An object used again
    // later in the thread's end (by another per-thread object's destructor)
    // is made anew and destroyed in the key's next round.
    static void destroy(void* self)
    {
        auto& safe = *static_cast<ThreadEndSafe*>(self);
        safe.object().~T();
        safe.made_ = false;
    }

    void destroyAtThreadEnd()
    {
        struct Key {
            pthread_key_t key{};
            bool made = pthread_key_create(&key, &ThreadEndSafe::destroy) == 0;
        };
        static const Key once;
        // Refused (no memory for a key's value): not destroyed at the end.
        if (once.made)
            (void)pthread_setspecific(once.key, this);
    }
#endif

    alignas(T) unsigned char storage_[sizeof(T)];
    bool made_ = false;
};

} // namespace sim::platform
