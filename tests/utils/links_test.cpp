/*
 * Table tests for two link helpers: one decides from the file extension whether a link is a
 * download, the other turns typed text into a web URL or rejects it. Each row is independent and
 * prints its input on failure.
 */
#include <gtest/gtest.h>

#include "utils/links.h"

TEST(LinksTest, DownloadLinks) {
    // The extension must end the path, in any letter case, once query and fragment are set aside.
    // "a.zip?x=1" therefore counts, while "a.zip.html", "a.zipx" and "a.exe/readme" do not.
    const struct {
        const char* url;
        bool download;
    } cases[] = {
        {"https://h/dl/Setup.EXE", true},
        {"https://h/a.zip?x=1", true},
        {"https://h/a.msi#top", true},
        {"https://h/pack.7z", true},
        {"https://h/app.ApK", true},
        {"https://h/a.zip.html", false},
        {"https://h/zip", false},
        {"https://h/a.exe/readme", false},
        {"https://h/a.zipx", false},
        {"https://h/aexe", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isDownloadLink(QString::fromUtf8(c.url)), c.download) << c.url;
}

TEST(LinksTest, NormalizeWebUrl) {
    // Text without a scheme gains https, the scheme and host become lower case, and the path keeps
    // its case. "localhost:8080" gives no result rather than an https address.
    const struct {
        const char* text;
        std::optional<QString> result;
    } cases[] = {
        {"  host/a  ", QStringLiteral("https://host/a")},
        {"example.com", QStringLiteral("https://example.com")},
        {"https://example.com/p?q=1#f", QStringLiteral("https://example.com/p?q=1#f")},
        {"HTTP://Example.COM/A", QStringLiteral("http://example.com/A")},
        {"http://example.com/a b", QStringLiteral("http://example.com/a%20b")},
        {"ftp://host/x", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"localhost:8080", std::nullopt},
        {" \t\n ", std::nullopt},
        {"", std::nullopt},
        {"http://", std::nullopt},
        {"http://[::1", std::nullopt},
        {"http://host:port/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeWebUrl(QString::fromUtf8(c.text)), c.result) << c.text;
}
