/*
 * Tests the minisign code against signatures and keys made by the real minisign tool through
 * MinisignKit: signature files are parsed, verified against the trusted public key, and refused
 * with messages whose fragments the tests look for. Two kits (a trusted one and an other one) are
 * made once per suite and shared by every test. The line helpers split a signature file into its
 * lines and join them back, so a test can replace one line or the bytes one base64 line decodes
 * to, and then see which check refuses the result.
 */
#include "updater/minisign.hpp"

#include "minisign_kit.hpp"

#include <gtest/gtest.h>

#include <sodium.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

namespace quillbird::updater::minisign {
namespace {

using testing::MinisignKit;

// std::getline drops each line's '\n' but keeps a '\r', and yields no final empty line when the
// text ends in a break; empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Every line gets `end`, the last one included, so the result always ends with a break (a "\r\n"
// break in the Windows row).
std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\n")
{
    std::string text;
    for (const auto& line : lines) {
        text += line + end;
    }
    return text;
}

// A base64 text of n characters never decodes to more than n bytes, so a buffer of base64.size()
// is enough; resizing to `length` then drops the unused tail. A failed decode is recorded by
// EXPECT_EQ but still returns whatever was written.
std::string decoded(const std::string& base64)
{
    std::string bytes(base64.size(), '\0');
    std::size_t length = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()),
                                bytes.size(),
                                base64.data(),
                                base64.size(),
                                nullptr,
                                &length,
                                nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(length);
    return bytes;
}

// Rewrites the bytes of one base64 line of a signature file.
std::string with_line_bytes(const std::string& signature, std::size_t index, std::function<void(std::string&)> edit)
{
    // `index` must name an existing line; the edited bytes are encoded again in the original
    // base64 alphabet, so only the chosen bytes differ.
    auto lines = split_lines(signature);
    auto bytes = decoded(lines[index]);
    edit(bytes);
    lines[index] = testing::base64_of(bytes);
    return join_lines(lines);
}

// Keeps the first `count` lines; a `count` larger than the text pads the result with empty lines.
std::string first_lines(const std::string& text, std::size_t count)
{
    auto lines = split_lines(text);
    lines.resize(count);
    return join_lines(lines);
}

std::string with_line(const std::string& signature, std::size_t index, const std::string& line)
{
    auto lines = split_lines(signature);
    lines[index] = line;
    return join_lines(lines);
}

class MinisignTest : public ::testing::Test
{
protected:
    // Each kit runs minisign once to make a key pair in its own temp folder; making them once per
    // suite keeps that out of every test. `other_` gives signatures by a key the code does not
    // trust.
    static void SetUpTestSuite()
    {
        trusted_ = new MinisignKit();
        other_ = new MinisignKit();
    }

    // Deleting the kits removes their temp folders along with the keys.
    static void TearDownTestSuite()
    {
        delete trusted_;
        delete other_;
    }

    // value() throws if the trusted kit's public key does not decode, failing the test at that
    // point.
    static PublicKey trusted_key() { return decode_public_key(trusted_->public_key_base64()).value(); }

    // Parses and verifies a signature file's text for `data` against the trusted key.
    static Checked<void> check(const std::string& signature_text, const std::string& data)
    {
        // A parse error is returned unchanged, so rows can match either parse or verify refusals
        // through one result type.
        auto signature = parse_signature_file(signature_text);
        if (!signature) {
            return std::unexpected(signature.error());
        }
        return verify(trusted_key(), *signature, data);
    }

    static inline MinisignKit* trusted_ = nullptr;
    static inline MinisignKit* other_ = nullptr;
};

TEST_F(MinisignTest, AcceptsOnlyWhatTheTrustedKeySignedIntact)
{
    const std::string data = "the installer's bytes\n";
    const auto prehashed = trusted_->sign(data, MinisignKit::Mode::Prehashed, "timestamp:1 file:update.deb");
    const auto legacy = trusted_->sign(data, MinisignKit::Mode::Legacy);
    const auto foreign = other_->sign(data);
    const auto trusted_id = trusted_key().key_id;

    struct Row
    {
        const char* name;
        std::string signature;
        std::string data;
        const char* refusal;  // a part of the refusal; nullptr: accepted
    };

    // In the parsed signature line, bytes 0-1 name the algorithm and bytes 2-9 the key id,
    // followed by the 64-byte signature: 74 bytes, 100 base64 characters. Cutting that line to 96
    // characters leaves 72 bytes; cutting the 88-character global signature line to 84 leaves 63
    // bytes. Copying the trusted id over the foreign signature gets it past the key id check, so
    // only the signature itself can refuse it. Changing the trusted comment line is caught by the
    // global signature, so that signature covers the comment.
    const Row rows[] = {
        {"prehashed (ED)", prehashed, data, nullptr},
        {"legacy (Ed)", legacy, data, nullptr},
        {"Windows line ends", join_lines(split_lines(prehashed), "\r\n"), data, nullptr},
        {"no final line break", prehashed.substr(0, prehashed.size() - 1), data, nullptr},
        {"prehashed, file changed", prehashed, data + "x", "does not match the file"},
        {"legacy, file changed", legacy, "The installer's bytes\n", "does not match the file"},
        {"empty file", prehashed, "", "does not match the file"},
        {"another key", foreign, data, "signed with key"},
        {"another key's signature under the trusted key id",
         with_line_bytes(
             foreign,
             1,
             [&](std::string& bytes) { std::copy(trusted_id.begin(), trusted_id.end(), bytes.begin() + 2); }),
         data,
         "does not match the file"},
        {"trusted comment changed",
         with_line(prehashed, 2, "trusted comment: timestamp:1 file:other.deb"),
         data,
         "global signature"},
        {"global signature changed",
         with_line_bytes(prehashed, 3, [](std::string& bytes) { bytes[0] ^= 1; }),
         data,
         "global signature"},
        {"legacy signature relabelled as prehashed",
         with_line_bytes(legacy, 1, [](std::string& bytes) { bytes[1] = 'D'; }),
         data,
         "does not match the file"},
        {"unknown algorithm",
         with_line_bytes(prehashed, 1, [](std::string& bytes) { bytes[1] = 'x'; }),
         data,
         "neither"},
        {"global signature line missing", first_lines(prehashed, 3), data, "3 lines"},
        {"a fifth line", prehashed + "extra\n", data, "5 lines"},
        {"signature line cut short",
         with_line(prehashed, 1, split_lines(prehashed)[1].substr(0, 96)),
         data,
         "74 bytes"},
        {"global signature line cut short",
         with_line(prehashed, 3, split_lines(prehashed)[3].substr(0, 84)),
         data,
         "64 bytes"},
        {"signature line with a trailing space",
         with_line(prehashed, 1, split_lines(prehashed)[1] + " "),
         data,
         "74 bytes"},
        {"untrusted comment without its prefix", with_line(prehashed, 0, "comment: x"), data, "does not start with"},
        {"trusted comment without its prefix", with_line(prehashed, 2, "timestamp:1"), data, "does not start with"},
        {"empty text", "", data, "1 lines"},
    };
    // SCOPED_TRACE labels any failure with the row's name; ASSERT_FALSE stops a row before error()
    // is read on an accepted result.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = check(row.signature, row.data);
        if (row.refusal == nullptr) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_NE(result.error().find(row.refusal), std::string::npos) << result.error();
        }
    }
}

TEST_F(MinisignTest, SignatureAndKeyComeAsBase64OfTheirFiles)
{
    const std::string data = "payload";
    const auto signature = trusted_->sign(data);
    // The configured signature is base64 of the whole signature file, not of one line.
    auto decoded_signature = decode_signature(testing::base64_of(signature));
    ASSERT_TRUE(decoded_signature.has_value()) << decoded_signature.error();
    EXPECT_TRUE(verify(trusted_key(), *decoded_signature, data).has_value());

    const auto key_file = trusted_->public_key_file();
    const auto key_line = split_lines(key_file)[1];

    struct Row
    {
        const char* name;
        std::string configured;
        bool accepted;
    };

    // Only base64 of the complete file is accepted. The key line holds 42 bytes (2 algorithm, 8
    // key id, 32 key) as 56 base64 characters; cut to 52 it decodes to 39 bytes.
    const Row rows[] = {
        {"base64 of the key file", testing::base64_of(key_file), true},
        {"the bare key line", key_line, false},
        {"the key file itself", key_file, false},
        {"base64 with a stray character", testing::base64_of(key_file) + "!", false},
        {"key file without its comment line", testing::base64_of(key_line + "\n"), false},
        {"key line cut short",
         testing::base64_of(split_lines(key_file)[0] + "\n" + key_line.substr(0, 52) + "\n"),
         false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decode_public_key(row.configured).has_value(), row.accepted);
    }
    EXPECT_FALSE(decode_signature(signature).has_value()) << "the file's text is not its base64 form";
}

TEST_F(MinisignTest, KeyIdReadsAsMinisignShowsIt)
{
    // minisign prints the id in its public key file's comment.
    const auto comment = split_lines(trusted_->public_key_file())[0];
    // key_id_text must write the id exactly as minisign writes it in the comment, so a mismatch
    // between the two shows up here.
    EXPECT_EQ(comment, "untrusted comment: minisign public key " + key_id_text(trusted_key().key_id));
}

}  // namespace
}  // namespace quillbird::updater::minisign
