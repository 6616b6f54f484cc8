#include "store/atomic_file.hpp"

#include <system_error>

namespace quillbird::store {

void remove_leftover_temp_files(const std::filesystem::path& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.starts_with(".quillbird-") && name.ends_with(".part")) {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content)
{
    auto temp = TempFile::create_in(target.parent_path(), true);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    if (auto written = temp->write_all(content); !written) {
        return written;
    }
    return temp->publish_replacing(target);
}

}  // namespace quillbird::store
