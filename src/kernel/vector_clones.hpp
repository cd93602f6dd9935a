// Hot loops built also for AVX2 and chosen when the library loads;
// element-wise arithmetic gives the same bits at any vector width.
// ThreadSanitizer instruments the load-time chooser, which runs before its
// runtime is up, so a build under it keeps the plain loops.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVIK_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TARVIK_THREAD_SANITIZER 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(TARVIK_THREAD_SANITIZER)
#define TARVIK_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARVIK_VECTOR_CLONES
#endif
