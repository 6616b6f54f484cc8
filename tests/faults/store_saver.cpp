// Saves one store file over and over, each time whole with a new count, and prints the count after each save; a
// test kills it part-way.   store_saver <store file>
#include "store/json_store.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: store_saver <store file>\n");
        return 2;
    }
    auto store = quillbird::store::JsonStore::load(argv[1]);
    if (!store) {
        return 1;
    }
    // Large enough that a save spends its time writing, where a kill would leave a torn file.
    const std::string padding(256 * 1024, 'p');
    for (long count = 1;; ++count) {
        (*store)->set("count", count);
        (*store)->set("padding", padding);
        if (!(*store)->save()) {
            return 1;
        }
        std::printf("%ld\n", count);
        std::fflush(stdout);
    }
}
