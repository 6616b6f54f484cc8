/*
 * Names, recognises and sweeps the temporary files behind atomic writes, and replaces a file
 * through one. A temporary name is a fixed prefix, 16 lower-case hex digits and a suffix; the
 * sweep matches names with is_temp_file_name and leaves each removal to
 * remove_abandoned_temp_file.
 */
#include "store/atomic_file.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <system_error>

namespace quillbird::store {
namespace {

constexpr std::string_view kTempPrefix = ".quillbird-";
constexpr std::string_view kTempSuffix = ".part";
constexpr std::size_t kTempDigits = 16;

}  // namespace

std::string temp_file_name(std::uint64_t random)
{
    // Zero-padded to 16 digits, so 255 gives .quillbird-00000000000000ff.part.
    return fmt::format("{}{:016x}{}", kTempPrefix, random, kTempSuffix);
}

// Compared in the platform's own characters: no name is converted (on Windows a conversion can fail), so a name in
// any script is simply not ours.
bool is_temp_file_name(const std::filesystem::path& file_name)
{
    const auto& name = file_name.native();
    const std::size_t digits_end = kTempPrefix.size() + kTempDigits;
    // The 11-unit prefix, 16 digits and 5-unit suffix make 32 units; each unit is compared as a
    // number, so wide and narrow names are checked alike.
    if (name.size() != digits_end + kTempSuffix.size()) {
        return false;
    }
    for (std::size_t at = 0; at < name.size(); ++at) {
        const auto unit = static_cast<std::uint32_t>(name[at]);
        const bool fits = at < kTempPrefix.size() ? unit == static_cast<unsigned char>(kTempPrefix[at])
                          : at < digits_end       ? (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f')
                                                  : unit == static_cast<unsigned char>(kTempSuffix[at - digits_end]);
        if (!fits) {
            return false;
        }
    }
    return true;
}

void remove_leftover_temp_files(const std::filesystem::path& folder)
{
    std::error_code error;
    // The error_code overloads make a missing folder or a failed step end the sweep quietly
    // instead of throwing.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (is_temp_file_name(entry->path().filename())) {
            remove_abandoned_temp_file(entry->path());
        }
    }
}

std::expected<void, std::error_code> replace_file_atomically(const std::filesystem::path& target,
                                                             std::string_view content)
{
    // The temporary file is created owner-only in the target's own folder, so publishing moves it
    // within one folder.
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
