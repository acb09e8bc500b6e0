// Linked into the Python extension beside gateway/glibc_floor.cpp, so that
// an extension built on a new system still loads with the C library of an
// old one (glibc 2.17 and later; the module audit keeps it so).
//
// modesplit_many starts and joins its threads through the statically linked
// C++ runtime, which calls pthread_create and pthread_join. glibc 2.34 moved
// both into libc.so.6 under a new symbol version, GLIBC_2.34, to which a
// module linked there would bind, and which no older glibc has. Every glibc
// for x86-64 still provides the first versions, GLIBC_2.2.5, the same
// functions: these hidden definitions take the runtime's calls within the
// module and pass them on to those. Before 2.34 the functions live in
// libpthread.so.0, which the extension names for that reason
// (python/CMakeLists.txt); the loader binds a versioned symbol by its
// version, in whichever library defines it.
#include <pthread.h>

#if defined(__x86_64__) && defined(__GLIBC__)
extern "C" {
int modesplit_pthread_create_2_2_5(pthread_t* thread, const pthread_attr_t* attributes,
                                   void* (*start)(void*), void* argument);
int modesplit_pthread_join_2_2_5(pthread_t thread, void** result);
__asm__(".symver modesplit_pthread_create_2_2_5, pthread_create@GLIBC_2.2.5");
__asm__(".symver modesplit_pthread_join_2_2_5, pthread_join@GLIBC_2.2.5");

__attribute__((visibility("hidden"))) int pthread_create(pthread_t* thread,
                                                        const pthread_attr_t* attributes,
                                                        void* (*start)(void*),
                                                        void* argument) noexcept {
  return modesplit_pthread_create_2_2_5(thread, attributes, start, argument);
}

// Unlike pthread_create, a cancellation point: declared without noexcept.
__attribute__((visibility("hidden"))) int pthread_join(pthread_t thread, void** result) {
  return modesplit_pthread_join_2_2_5(thread, result);
}
}
#endif
