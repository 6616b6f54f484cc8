// The signed-in user's active profiles and account, asked of the service on every call.
#pragma once

#include "api/types.hpp"
#include "app/app_handle.hpp"
#include "error/app_error.hpp"

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace quillbird::fill {

// A profile as the front end sees it.
struct Profile
{
    std::string id;
    std::string name;
    std::uint32_t files_count = 0;

    bool operator==(const Profile&) const = default;
};

nlohmann::ordered_json to_json(const Profile& profile);

// One entry per service profile, in order; a file count beyond 32 bits saturates.
std::vector<Profile> profiles_from_api(std::vector<api::ApiProfile> profiles);

boost::asio::awaitable<Result<std::vector<Profile>>> get_profiles(const app::AppHandle& app);
boost::asio::awaitable<Result<api::AccountMe>> get_account_me(const app::AppHandle& app);

}  // namespace quillbird::fill
