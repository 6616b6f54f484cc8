/*
 * Starts a POSIX thread with a chosen stack size and names it. It runs the body there and joins
 * the thread before returning, so the caller blocks for the body's whole run.
 */
#include "host/platform/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace quillbird::host::platform {

namespace {

struct ThreadStart
{
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* raw)
{
    auto* start = static_cast<ThreadStart*>(raw);
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());  // the kernel keeps 15 characters
    start->body();
    return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_thread_with_stack(const std::string& name,
                                                          std::size_t stack_bytes,
                                                          std::function<void()> body)
{
    // A scoped owner, so the attributes are destroyed on every return, the error returns below
    // included.
    struct Attributes
    {
        pthread_attr_t value;

        Attributes() { pthread_attr_init(&value); }

        ~Attributes() { pthread_attr_destroy(&value); }
    } thread_attributes;

    pthread_attr_t& attributes = thread_attributes.value;
    if (const int error = pthread_attr_setstacksize(&attributes, stack_bytes); error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    // This lives in the caller's stack frame; passing its address is sound only because
    // pthread_join below waits until thread_main is done with it.
    ThreadStart start{name, std::move(body)};
    pthread_t thread;
    if (const int error = pthread_create(&thread, &attributes, &thread_main, &start); error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace quillbird::host::platform
