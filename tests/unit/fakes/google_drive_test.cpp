/*
 * Checks the GoogleDrive server from quillbird::fakes using the Drive client's own request
 * builders and HttpClient. The fixture seeds one file with a resource key and accepts only the
 * access token "good". Tests cover metadata and media downloads and the refusals: 401 for a
 * rejected token, and 404 for a missing or wrong resource key or an unknown file. They also cover
 * a status forced with fail_with, and a multipart upload that is recorded and then served by its
 * new id.
 */
#include "fakes/google_drive.hpp"

#include "api/http_client.hpp"
#include "integrations/google/drive/client.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quillbird::fakes {
namespace {

using integrations::google::drive::build_drive_media_request;
using integrations::google::drive::build_drive_metadata_request;

class GoogleDriveStandInTest : public ::testing::Test
{
protected:
    GoogleDriveStandInTest()
    {
        drive.add_file("form-1", DriveFile{.name = "Form.pdf", .content = "%PDF-1.7 form", .resource_key = "0-rk"});
    }

    // Returns 0 when sending fails, so the caller's status expectation also fails after this
    // failure is recorded.
    int status_of(api::HttpRequest request) const
    {
        const auto response = client.send(std::move(request));
        EXPECT_TRUE(response.has_value());
        return response ? response->status : 0;
    }

    // accepts_access_token decides which bearer tokens count as valid; every token other than
    // "good" is refused.
    GoogleDrive drive{GoogleDriveOptions{.accepts_access_token = [](const std::string& token) {
        return token == "good";
    }}};
    api::HttpClient client;
};

TEST_F(GoogleDriveStandInTest, ServesNameAndContentToAGoodTokenWithTheResourceKey)
{
    const auto name = client.send(build_drive_metadata_request(drive.api_url(), "form-1", "0-rk", "good"));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->status, 200);
    EXPECT_EQ(nlohmann::json::parse(name->body), nlohmann::json({{"name", "Form.pdf"}}));

    const auto media = client.send(build_drive_media_request(drive.api_url(), "form-1", "0-rk", "good"));
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->status, 200);
    EXPECT_EQ(media->body, "%PDF-1.7 form");
}

TEST_F(GoogleDriveStandInTest, RefusesAsDriveDoes)
{
    EXPECT_EQ(status_of(build_drive_media_request(drive.api_url(), "form-1", "0-rk", "revoked")), 401);
    // A missing or wrong resource key is answered with 404, the same as for an unknown file.
    EXPECT_EQ(status_of(build_drive_media_request(drive.api_url(), "form-1", std::nullopt, "good")), 404);
    EXPECT_EQ(status_of(build_drive_media_request(drive.api_url(), "form-1", "other", "good")), 404);
    EXPECT_EQ(status_of(build_drive_metadata_request(drive.api_url(), "missing", std::nullopt, "good")), 404);
    // After fail_with(503), the next request answers 503 even though its token and resource key
    // are valid.
    drive.fail_with(503);
    EXPECT_EQ(status_of(build_drive_metadata_request(drive.api_url(), "form-1", "0-rk", "good")), 503);
}

TEST_F(GoogleDriveStandInTest, KeepsAMultipartUploadAndServesIt)
{
    api::Multipart form;
    // The metadata part's name and parents become the fields of the recorded upload.
    ASSERT_TRUE(form.add_text("metadata", R"({"name":"Form_filled.pdf","parents":["folder-9"]})").has_value());
    ASSERT_TRUE(form.add_bytes("file", "%PDF-1.7 filled", "Form_filled.pdf", "application/pdf").has_value());
    api::HttpRequest request;
    request.method = api::Method::Post;
    request.url = drive.upload_url() + "/files?uploadType=multipart";
    request.add_bearer_auth("good");
    request.body = std::move(form);

    const auto response = client.send(std::move(request));

    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 200);
    const auto uploads = drive.uploads();
    ASSERT_EQ(uploads.size(), 1U);
    EXPECT_EQ(uploads[0].name, "Form_filled.pdf");
    EXPECT_EQ(uploads[0].parents, std::vector<std::string>{"folder-9"});
    EXPECT_EQ(uploads[0].content, "%PDF-1.7 filled");
    // The id in the upload answer names the new file, which the media request then fetches without
    // any resource key.
    const std::string id = nlohmann::json::parse(response->body).at("id");
    const auto media = client.send(build_drive_media_request(drive.api_url(), id, std::nullopt, "good"));
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->body, "%PDF-1.7 filled");
}

}  // namespace
}  // namespace quillbird::fakes
