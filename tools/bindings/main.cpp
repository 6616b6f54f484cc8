// Writes the page's typed command bindings, generated from the command catalogue, to the given file or to
// standard output.
#include "app/catalogue/command_catalogue.hpp"
#include "app/catalogue/typescript.hpp"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace quillbird::app::catalogue;
    NamedTypes types;
    const auto commands = collect_command_types(types);
    const auto text = typescript_bindings(commands, types);
    if (argc < 2) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "quillbird-bindings: could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
