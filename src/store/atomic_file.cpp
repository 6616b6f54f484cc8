#include "store/atomic_file.hpp"

namespace quillbird::store {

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
