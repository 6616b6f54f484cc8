// Process entry: assembles the application from its pieces and runs the event loop on the calling thread.
#pragma once

#include <expected>
#include <string>

namespace quillbird::app {

// Returns once the event loop has ended, or with the reason the application could not be built.
std::expected<void, std::string> run(int& argc, char** argv);

// The program's main: "Fatal: {reason}" and 1 when run fails; 101 when the application context cannot be built.
int app_main(int argc, char** argv);

}  // namespace quillbird::app
