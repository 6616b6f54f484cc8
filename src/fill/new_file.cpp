#include "fill/new_file.hpp"

#include "store/atomic_file.hpp"

namespace quillbird::fill {

std::expected<std::filesystem::path, std::error_code> save_new_file(
    const std::filesystem::path& folder,
    std::string_view bytes,
    const std::function<std::filesystem::path()>& next_name)
{
    auto temp = store::TempFile::create_in(folder, false);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    if (auto written = temp->write_all(bytes); !written) {
        return std::unexpected(written.error());
    }
    while (true) {
        std::filesystem::path target = next_name();
        auto published = temp->publish_no_replace(target);
        if (!published) {
            return std::unexpected(published.error());
        }
        if (*published) {
            return target;
        }
    }
}

}  // namespace quillbird::fill
