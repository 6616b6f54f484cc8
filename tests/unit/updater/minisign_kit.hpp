// Keys and signatures made by Debian's minisign at test time: a throwaway key pair in a temp folder.
#pragma once

#include "fakes/update_host.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quillbird::testing {

using fakes::base64_of;

class MinisignKit
{
public:
    enum class Mode
    {
        Prehashed,
        Legacy,
    };

    // A new key pair (no password) in a folder of its own, or the one already in `folder`.
    explicit MinisignKit(std::filesystem::path folder = {})
        : folder_(folder.empty() ? own_.path() : std::move(folder))
    {
        if (!std::filesystem::exists(folder_ / "minisign.key")) {
            run("-G -W -p " + quoted(folder_ / "minisign.pub") + " -s " + quoted(folder_ / "minisign.key"));
        }
    }

    // The public key file's text, and its configured form (base64 of that text).
    std::string public_key_file() const { return read_file(folder_ / "minisign.pub"); }

    std::string public_key_base64() const { return base64_of(public_key_file()); }

    // The signature file's text for `data`.
    std::string sign(const std::string& data, Mode mode = Mode::Prehashed, const std::string& comment = "release") const
    {
        const auto file = own_.write("signed-" + std::to_string(++signed_), data);
        run("-S" + std::string(mode == Mode::Legacy ? " -l" : "") + " -s " + quoted(folder_ / "minisign.key") + " -m "
            + quoted(file) + " -t " + quoted(comment));
        return read_file(file.string() + ".minisig");
    }

private:
    static std::string quoted(const std::filesystem::path& path) { return quoted(path.string()); }

    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    static void run(const std::string& arguments)
    {
        const std::string command = "minisign " + arguments + " < /dev/null > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    TempDir own_;
    std::filesystem::path folder_;
    mutable int signed_ = 0;
};

}  // namespace quillbird::testing
