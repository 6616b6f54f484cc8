#include "fill/new_file.hpp"

#include <utility>

namespace quillbird::fill {

NewFile::NewFile(store::TempFile temp)
    : temp_(std::move(temp))
{}

std::expected<NewFile, std::error_code> NewFile::create_in(const std::filesystem::path& folder)
{
    auto temp = store::TempFile::create_in(folder, false);
    if (!temp) {
        return std::unexpected(temp.error());
    }
    return NewFile(std::move(*temp));
}

std::expected<void, std::error_code> NewFile::append(std::string_view bytes)
{
    return temp_.append(bytes);
}

std::expected<std::filesystem::path, std::error_code> NewFile::publish(
    const std::function<std::filesystem::path()>& next_name)
{
    if (auto finished = temp_.finish(); !finished) {
        return std::unexpected(finished.error());
    }
    while (true) {
        std::filesystem::path target = next_name();
        auto published = temp_.publish_no_replace(target);
        if (!published) {
            return std::unexpected(published.error());
        }
        if (*published) {
            return target;
        }
    }
}

std::expected<std::filesystem::path, std::error_code> save_new_file(
    const std::filesystem::path& folder,
    std::string_view bytes,
    const std::function<std::filesystem::path()>& next_name)
{
    auto file = NewFile::create_in(folder);
    if (!file) {
        return std::unexpected(file.error());
    }
    if (auto written = file->append(bytes); !written) {
        return std::unexpected(written.error());
    }
    return file->publish(next_name);
}

}  // namespace quillbird::fill
