/*
 * Runs a callable on a new POSIX thread with the requested stack size, blocking until it finishes.
 */
#include "support/stack.hpp"

#include <pthread.h>

#include <stdexcept>

namespace tarvik::testing {
namespace {

void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void run_on_stack(std::size_t bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  // Only body's address is passed, so the join below must finish before the caller's callable can
  // go away.
  const int rc = pthread_create(&thread, &attr, trampoline,
                                const_cast<std::function<void()>*>(&body));
  // Destroyed before the check so that the throw cannot skip it.
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("pthread_create failed");
  pthread_join(thread, nullptr);
}

}  // namespace tarvik::testing
