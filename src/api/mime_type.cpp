/*
 * Maps the lowercased extension of a path's file name through a fixed table of seven document
 * types, falling back to application/octet-stream.
 */
#include "api/mime_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>

namespace quillbird::api {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes{{
    {"pdf", "application/pdf"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
}};

std::string lowercase_extension(std::string_view path)
{
    // extension() gives nothing for "name" and ".hidden", and "." for "name.".
    const std::string dotted = std::filesystem::path(path).extension().string();
    // The leading dot is dropped, so "Report.PDF" yields "pdf" and "name." yields an empty
    // extension.
    std::string extension = dotted.empty() ? dotted : dotted.substr(1);
    std::transform(
        extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension;
}

}  // namespace

std::string_view mime_type_for_path(std::string_view path)
{
    const std::string extension = lowercase_extension(path);
    const auto found =
        std::find_if(kTypes.begin(), kTypes.end(), [&](const auto& entry) { return entry.first == extension; });
    // An empty or unlisted extension matches no entry and gives octet-stream; the view points at a
    // constant, so it stays valid after return.
    return found == kTypes.end() ? kOctetStream : found->second;
}

}  // namespace quillbird::api
