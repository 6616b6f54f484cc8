// A fill session's status and its filled PDF, saved beside the PDF the session was submitted with.
#pragma once

#include "api/types.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillbird::fill {

boost::asio::awaitable<Result<api::SessionStatus>> check_status(const app::AppHandle& app,
                                                                const std::string& session_id);

// Downloads the filled PDF and saves it as "{stem}_filled.pdf" (made unique) beside the session's PDF, or beside
// the current PDF for a session this run did not start. Returns the saved path.
boost::asio::awaitable<Result<std::string>> download_filled(const app::AppHandle& app, const std::string& session_id);

// True when anything holds the name: a file, a folder, a link (dangling or looping ones too, since a move without
// replace refuses them), or an entry whose metadata cannot be read.
bool save_name_taken(const std::filesystem::path& path);

// The names a new file may take in a folder, in order: the wanted name, then "{stem}_{n}{.ext}" for n from 1. Each
// next() gives the next name `taken` calls free, so a name taken between the check and the move is not offered
// again; nothing once kMaxSaveNames names were asked.
class UniqueSavePath
{
public:
    static constexpr std::uint64_t kMaxSaveNames = 5000;

    UniqueSavePath(std::filesystem::path folder,
                   std::string_view file_name,
                   std::function<bool(const std::filesystem::path&)> taken = save_name_taken);

    std::optional<std::filesystem::path> next();

private:
    std::filesystem::path candidate() const;

    std::filesystem::path folder_;
    std::string file_name_;
    std::string stem_;  // the name split once: "{stem_}_{n}{suffix_}"
    std::string suffix_;
    std::function<bool(const std::filesystem::path&)> taken_;
    std::uint64_t asked_ = 0;
};

// "{stem}_filled.pdf" for the PDF at that path.
std::string filled_file_name(const std::filesystem::path& pdf_path);

}  // namespace quillbird::fill
