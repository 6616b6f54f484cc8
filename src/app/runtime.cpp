#include "app/runtime.hpp"

namespace quillbird::app {

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : workers_(workers)
    , blocking_(blocking)
{}

Runtime::~Runtime()
{
    shutdown();
}

void Runtime::shutdown()
{
    workers_.join();
    blocking_.join();
}

}  // namespace quillbird::app
