/*
 * Checks the permission rules for web-view requests: which plugin commands each window may call,
 * which URLs the opener plugin may open, and which followed links go to the external browser.
 * judge_plugin_call returns nothing when a call is allowed and a refusal message otherwise, so the
 * tests compare both the decision and the exact message. The two URL checks are separate lists:
 * opener_url_allowed also accepts tel links, which link_opens_in_browser refuses.
 */
#include "app_context/permissions.hpp"

#include <gtest/gtest.h>

namespace quillbird::app_context {
namespace {

TEST(JudgePluginCall, GrantsEachWindowOnlyItsOwnKeys)
{
    struct Row
    {
        const char* key;
        const char* window;
        bool local;
        bool allowed;
    };

    // main may use dialog, opener, process restart and updater check, download and install. Both
    // windows may use log, event, app and resources. Every non-local row is refused, even for keys
    // main is otherwise granted. download_and_install is refused even for main. A window label
    // that is not listed gets nothing, and plugin names are case-sensitive, so "Log" is refused.
    const Row rows[] = {
        {"plugin:dialog|open", "main", true, true},
        {"plugin:dialog|open", "settings", true, false},
        {"plugin:dialog|ask", "settings", true, false},
        {"plugin:opener|open_url", "main", true, true},
        {"plugin:opener|open_url", "settings", true, false},
        {"plugin:process|restart", "settings", true, false},
        {"plugin:log|log", "main", true, true},
        {"plugin:log|log", "settings", true, true},
        {"plugin:event|listen", "settings", true, true},
        {"plugin:event|unlisten", "main", true, true},
        {"plugin:app|version", "settings", true, true},
        {"plugin:window|close", "main", false, false},
        {"plugin:window|close", "main", true, false},
        {"plugin:shell|execute", "main", true, false},
        {"plugin:store|get", "main", true, false},
        {"plugin:updater|check", "main", true, true},
        {"plugin:updater|check", "settings", true, false},
        {"plugin:updater|download", "main", true, true},
        {"plugin:updater|download", "settings", true, false},
        {"plugin:updater|install", "main", true, true},
        {"plugin:updater|install", "settings", true, false},
        {"plugin:updater|install", "main", false, false},
        {"plugin:updater|download_and_install", "main", true, false},
        {"plugin:process|restart", "main", true, true},
        {"plugin:resources|close", "settings", true, true},
        {"plugin:dialog|open", "other", true, false},
        {"plugin:log|log", "main", false, false},
        {"plugin:Log|log", "main", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " from " + row.window + (row.local ? "" : " (remote)"));
        const auto refusal = judge_plugin_call(row.key, row.window, row.local);
        EXPECT_EQ(!refusal.has_value(), row.allowed);
        if (refusal) {
            // Every refusal carries this exact text, with the key inserted as given.
            EXPECT_EQ(*refusal, std::string("Command ") + row.key + " not allowed by ACL");
        }
    }
}

TEST(OpenerScope, AllowsMailTelephoneAndWebLinksOnly)
{
    for (const char* url : {"https://quillbird.app/pricing", "http://example.com", "mailto:a@b.c", "tel:+123"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(opener_url_allowed(url));
    }
    // A scheme on the allowed list is still refused when the URL holds CR, LF, tab or DEL. A bare
    // "https" with no colon is refused too.
    for (const char* url : {"file:///etc/passwd",
                            "javascript:alert(1)",
                            "quillbird://callback",
                            "ftp://x",
                            "",
                            "https",
                            "https://quillbird.app/\r\nX-Injected: 1",
                            "mailto:a@b.c\n--flag",
                            "tel:+1\t23",
                            "https://quillbird.app/\x7f"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(opener_url_allowed(url));
    }
}

TEST(FollowedLinks, OnlyWebAndMailLinksGoToTheBrowser)
{
    for (const char* url : {"https://quillbird.app/guide", "http://127.0.0.1:9/x", "mailto:help@quillbird.app"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(link_opens_in_browser(url));
    }
    // tel links pass the opener check above but are not handed to the browser. The app's own
    // schemes, about:blank and the empty string are refused.
    for (const char* url : {"tel:+123",
                            "file:///etc/passwd",
                            "javascript:alert(1)",
                            "quillbird://callback",
                            "quillbird-app://localhost/docs/setup.md",
                            "xmpp:room@example.com",
                            "about:blank",
                            ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(link_opens_in_browser(url));
    }
}

}  // namespace
}  // namespace quillbird::app_context
