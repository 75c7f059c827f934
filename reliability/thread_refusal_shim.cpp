/* Preloaded into a program under test: the system refuses to start threads
 * (EAGAIN, as at a process limit) once $THREAD_REFUSE_AFTER of them have
 * started (0 when unset). */
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>

namespace {
std::atomic<long> g_started{0};
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real_create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const char* after = getenv("THREAD_REFUSE_AFTER");
    if (g_started.fetch_add(1) >= (after ? strtol(after, nullptr, 10) : 0)) return EAGAIN;
    return real_create(thread, attr, start, arg);
}
