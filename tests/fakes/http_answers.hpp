// Small pieces every stand-in's pages and JSON answers are made of.
#pragma once

#include <nlohmann/json.hpp>

#include <httplib.h>

#include <string>

namespace quillbird::fakes {

// Replaces the four characters that could end a double-quoted attribute or open markup with their
// entities, one character at a time, and copies every other byte as it is; "a<b" becomes "a&lt;b".
inline std::string html_escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The body is serialized without indentation and sent with the application/json content type.
inline void answer_json(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

}  // namespace quillbird::fakes
