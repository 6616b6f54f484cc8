/*
 * Turns the service's profile list into the front end's profile shape and passes the account
 * request straight through. Both calls ask the service each time, and a fetch error is handed back
 * unchanged.
 */
#include "fill/account.hpp"

#include "api/service_client.hpp"

#include <algorithm>
#include <limits>

namespace quillbird::fill {

nlohmann::ordered_json to_json(const Profile& profile)
{
    return {{"id", profile.id}, {"name", profile.name}, {"files_count", profile.files_count}};
}

std::vector<Profile> profiles_from_api(std::vector<api::ApiProfile> profiles)
{
    std::vector<Profile> converted;
    converted.reserve(profiles.size());
    for (auto& profile : profiles) {
        // A count above 4294967295 becomes 4294967295; a smaller one, say 12, stays 12.
        const auto count = std::min<std::uint64_t>(profile.file_count, std::numeric_limits<std::uint32_t>::max());
        converted.push_back(Profile{.id = std::move(profile.id),
                                    .name = std::move(profile.name),
                                    .files_count = static_cast<std::uint32_t>(count)});
    }
    return converted;
}

boost::asio::awaitable<Result<std::vector<Profile>>> get_profiles(const app::AppHandle& app)
{
    auto response = co_await api::fetch_profiles(app);
    if (!response) {
        co_return fail(std::move(response.error()));
    }
    // The response's profile list is moved into the conversion, which takes it by value and moves
    // each id and name out.
    co_return profiles_from_api(std::move(response->profiles));
}

boost::asio::awaitable<Result<api::AccountMe>> get_account_me(const app::AppHandle& app)
{
    co_return co_await api::fetch_account_me(app);
}

}  // namespace quillbird::fill
