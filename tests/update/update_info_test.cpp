/*
 * Checks the pure parsing rules behind an update, with no network or disk: reading a manifest,
 * comparing versions, choosing an installer from a bucket listing and deriving a file name. Most
 * of it is tables in which each row pins one rule. The parts depend on each other, since a
 * manifest without a usable code takes one from its version, and the listing chooses by version
 * comparison because two versions can share a code. A manifest lacking a required field throws,
 * while a listing with no match gives an empty result.
 */
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "update/update_info.h"

namespace {

// Serves as the base for relative addresses: a bare file name resolves to the same /exe/ folder.
const QUrl kManifest(QStringLiteral("https://oss.example.cn/exe/update.json"));
// Mixed case on purpose, so that the conversion to lower case shows.
const QString kInfoSha = QStringLiteral("ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789");

// Text that is not valid JSON gives an empty object, so a typing error in a test would show up as
// a missing version.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

QString parseError(const char* json) {
    // An empty result means that the manifest was accepted.
    try {
        UpdateInfo::fromJson(obj(json), kManifest);
    } catch (const UpdateFormatError& e) {
        return e.message;
    }
    return {};
}

}  // namespace

TEST(UpdateInfo, ManifestParseTable) {
    struct Case {
        const char* what;
        const char* json;
        const char* version;
        // A code given as a number or as numeric text is used, with 12.9 cut to 12. Otherwise it
        // is major * 1000 + minor * 100 + patch, so 1.2.3 gives 1203.
        qint64 code;
        const char* url;
        // 0 when the manifest names no size; the text "77" is read as 77.
        qint64 size;
        // Only a JSON true counts; the text "true" does not make an update mandatory.
        bool mandatory;
        // A digest that is not 64 hex digits is treated as absent and raises no error here.
        bool hasSha;
        // Counts the notes left after trimming: "a", " b " and "" give two.
        int notes;
    } cases[] = {
        {"full", R"({"version":" 3.9.6 ","versionCode":3906,"url":"https://cdn.example.cn/Tovra-v3.9.6-win64-setup.exe","size":1024,
                     "notes":["a"," b ",""],"publishedAt":"2025-09-30","mandatory":true,"sha256":"ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789"})",
         "3.9.6", 3906, "https://cdn.example.cn/Tovra-v3.9.6-win64-setup.exe", 1024, true, true, 2},
        {"fallback keys", R"({"versionName":"4.0.0","buildNumber":"41","apkUrl":"https://x.cn/a.apk","changelog":"x","hash":"zz"})", "4.0.0",
         41, "https://x.cn/a.apk", 0, false, false, 1},
        {"null first key falls to the second", R"({"version":null,"versionName":"1.2.3","url":null,"apk":"https://x.cn/a.exe"})",
         "1.2.3", 1203, "https://x.cn/a.exe", 0, false, false, 0},
        {"bare file name resolves next to the manifest", R"({"version":"3.9.6","url":"Tovra-v3.9.6-win64-setup.exe"})", "3.9.6", 3906,
         "https://oss.example.cn/exe/Tovra-v3.9.6-win64-setup.exe", 0, false, false, 0},
        {"code that does not read falls back to the version", R"({"version":"3.9.6","versionCode":"abc","url":"https://x.cn/a.exe"})",
         "3.9.6", 3906, "https://x.cn/a.exe", 0, false, false, 0},
        {"fraction code truncated", R"({"version":"1.0.0","versionCode":12.9,"size":"77","url":"https://x.cn/a.exe"})", "1.0.0", 12,
         "https://x.cn/a.exe", 77, false, false, 0},
        {"force as text is not mandatory", R"({"version":"1.0.0","force":"true","url":"https://x.cn/a.exe"})", "1.0.0", 1000,
         "https://x.cn/a.exe", 0, false, false, 0},
        {"force true is mandatory", R"({"version":"1.0.0","force":true,"url":"https://x.cn/a.exe"})", "1.0.0", 1000,
         "https://x.cn/a.exe", 0, true, false, 0},
        {"63-digit digest is absent",
         R"({"version":"1.0.0","url":"https://x.cn/a.exe","sha256":"abcdef0123456789abcdef0123456789abcdef0123456789abcdef012345678"})",
         "1.0.0", 1000, "https://x.cn/a.exe", 0, false, false, 0},
        {"notes of another type are empty", R"({"version":"1.0.0","url":"https://x.cn/a.exe","notes":{"a":1}})", "1.0.0", 1000,
         "https://x.cn/a.exe", 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UpdateInfo info = UpdateInfo::fromJson(obj(c.json), kManifest);
        EXPECT_EQ(info.version, QString::fromUtf8(c.version));
        EXPECT_EQ(info.versionCode, c.code);
        EXPECT_EQ(info.url.toString(), QString::fromUtf8(c.url));
        EXPECT_EQ(info.size, c.size);
        EXPECT_EQ(info.mandatory, c.mandatory);
        EXPECT_EQ(info.sha256.has_value(), c.hasSha);
        EXPECT_EQ(info.notes.size(), c.notes);
    }
    // The digest is stored in lower case whatever the manifest used.
    EXPECT_EQ(UpdateInfo::fromJson(obj(cases[0].json), kManifest).sha256, kInfoSha.toLower());
    EXPECT_EQ(UpdateInfo::fromJson(obj(cases[0].json), kManifest).publishedAt, QStringLiteral("2025-09-30"));
}

TEST(UpdateInfo, ManifestFormatErrorsInOrder) {
    // Both faults are present, a missing version and an http address, and the version is reported
    // first.
    EXPECT_EQ(parseError(R"({"url":"http://x.cn/a.exe"})"), QStringLiteral("缺少版本号"));
    // A version made only of spaces counts as missing.
    EXPECT_EQ(parseError(R"({"version":"  ","url":"https://x.cn/a.exe"})"), QStringLiteral("缺少版本号"));
    EXPECT_EQ(parseError(R"({"version":"1.0.0"})"), QStringLiteral("缺少安装包地址"));
    EXPECT_EQ(parseError(R"({"version":"1.0.0","url":"http://x.cn/a.exe"})"), QStringLiteral("安装包地址必须使用 HTTPS"));
    EXPECT_EQ(parseError(R"({"version":"1.0.0","url":"ftp://x.cn/a.exe"})"), QStringLiteral("安装包地址必须使用 HTTPS"));
    // The scheme is compared without regard to case, so this address is accepted.
    EXPECT_EQ(parseError(R"({"version":"1.0.0","url":"HTTPS://x.cn/a.exe"})"), QString());
}

TEST(UpdateInfo, NotesTextDropsBulletsAndBlankLines) {
    // Notes may also be a single text. The \r\n in it are JSON escapes that become real line ends;
    // the text is then split into lines, blank ones are dropped and a leading bullet or dash is
    // removed.
    const UpdateInfo info = UpdateInfo::fromJson(
        obj(R"({"version":"1.0.0","url":"https://x.cn/a.exe","notes":"  • 修复闪退\r\n\n- 新的主题 "})"), kManifest);
    EXPECT_EQ(info.notes, (QStringList{QStringLiteral("修复闪退"), QStringLiteral("新的主题")}));
}

TEST(UpdateInfo, VersionComparisonTable) {
    struct Case {
        const char* a;
        const char* b;
        // The result is exactly 1, 0 or -1. A leading v, a +7 suffix and leading zeros have no
        // effect, and a version without three numbers counts as 0.0.0. Parts of twenty digits
        // exceed 64 bits and must still compare correctly.
        int expected;
    } cases[] = {
        {"4.0.0", "3.10.0", 1},   // same ×1000/×100 code (4000)
        {"4.0.5", "3.11.0", 1},   // 4005 against 4100: the code would say older
        {"3.11.0", "4.0.5", -1},
        {"v3.9.5", "3.9.5+7", 0},
        {"3.9.10", "3.9.9", 1},
        {"3.9", "0.0.0", 0},
        {"dev", "0.0.0", 0},
        {"dev", "0.0.1", -1},
        {"V1.02.3", "1.2.3", 0},
        {"10.0.0", "9.99.99", 1},
        {"1.0.99999999999999999999", "1.0.99999999999999999998", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(UpdateInfo::compareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected);
    }
    EXPECT_EQ(UpdateInfo::versionCodeOf(QStringLiteral("3.9.5")), 3905);
    // Two parts are not enough for a code, so the result is 0 and not 3900.
    EXPECT_EQ(UpdateInfo::versionCodeOf(QStringLiteral("3.9")), 0);
    EXPECT_EQ(UpdateInfo::versionCodeOf(QStringLiteral("dev")), 0);

    UpdateInfo update;
    update.version = QStringLiteral("4.0.0");
    update.versionCode = 4000;
    // Both codes are 4000, so the answer has to come from the versions.
    EXPECT_TRUE(update.isNewerThan({QStringLiteral("3.10.0"), 4000}));
    update.version = QStringLiteral("4.0.5");
    update.versionCode = 4005;
    EXPECT_TRUE(update.isNewerThan({QStringLiteral("3.11.0"), 4100}));
    // The versions are equal, and the much lower installed code of 1 does not turn this into an
    // update.
    EXPECT_FALSE(update.isNewerThan({QStringLiteral("4.0.5"), 1}));
}

TEST(UpdateInfo, ListingPicksTheNewestQualifyingInstaller) {
    const QUrl listing(QStringLiteral("https://oss.example.cn/?prefix=exe/&max-keys=1000"));
    // Besides plain entries there is one with lower-case tags and an upper-case extension, one
    // whose name goes on after .exe, and one with no key. The last two must be passed over without
    // spoiling the rest.
    const QString xml = QStringLiteral(R"(<?xml version="1.0"?><ListBucketResult>
<Contents><Key>exe/Tovra-v3.9.6.exe</Key><Size>10</Size><LastModified>2025-09-01T00:00:00.000Z</LastModified></Contents>
<contents><key>exe/tovra-V3.9.7.EXE</key><size>11</size></contents>
<Contents><Key>exe/Tovra-v3.10.0-win64-setup.exe</Key><Size>12</Size>
  <LastModified>2025-09-30T08:00:00.000Z</LastModified></Contents>
<Contents><Key>exe/Tovra-v3.9.8.exe.bak</Key><Size>13</Size></Contents>
<Contents><Key>exe/Tovra-v4.0.0.exe</Key><Size>14</Size></Contents>
<Contents><Size>99</Size></Contents>
</ListBucketResult>)");
    const auto best = UpdateInfo::latestFromListing(xml, listing);
    ASSERT_TRUE(best);
    // 3.10.0 and 4.0.0 share the code 4000; the versions tell them apart.
    EXPECT_EQ(best->version, QStringLiteral("4.0.0"));
    EXPECT_EQ(best->size, 14);
    // The key is resolved from the root of the host, and the query of the listing address is
    // dropped.
    EXPECT_EQ(best->url.toString(), QStringLiteral("https://oss.example.cn/exe/Tovra-v4.0.0.exe"));
    // A listing carries no digest, which is why a check that has only the listing does not offer
    // the update.
    EXPECT_FALSE(best->sha256);
    EXPECT_TRUE(best->notes.isEmpty());

    // Cuts the text inside a key, leaving unclosed tags, and the complete entries before the cut
    // are still read. Of 3.9.6, 3.9.7 and 3.10.0 the last wins, because 10 is compared with 9 as a
    // number.
    const auto pair = UpdateInfo::latestFromListing(xml.left(xml.indexOf(QStringLiteral("exe/Tovra-v3.9.8"))), listing);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->version, QStringLiteral("3.10.0"));
    EXPECT_EQ(pair->versionCode, 4000);
    EXPECT_EQ(pair->size, 12);
    // Only the date part of the timestamp is kept.
    EXPECT_EQ(pair->publishedAt, QStringLiteral("2025-09-30"));
    EXPECT_EQ(pair->url.toString(), QStringLiteral("https://oss.example.cn/exe/Tovra-v3.10.0-win64-setup.exe"));

    // The newer file comes first here, so the choice cannot simply be the last match. A missing
    // size becomes 0 and a missing date stays empty.
    const auto mixedCase = UpdateInfo::latestFromListing(
        QStringLiteral("<Contents><Key>exe/tovra-V3.9.7.EXE</Key></Contents><Contents><Key>exe/Tovra-v3.9.6.exe</Key></Contents>"),
        listing);
    ASSERT_TRUE(mixedCase);
    EXPECT_EQ(mixedCase->version, QStringLiteral("3.9.7"));
    EXPECT_EQ(mixedCase->size, 0);
    EXPECT_FALSE(mixedCase->publishedAt);

    EXPECT_FALSE(UpdateInfo::latestFromListing(QStringLiteral("<Contents><Key>exe/Tovra-v3.9.8.exe.bak</Key></Contents>"), listing));
    // Text without any entries gives an empty result and does not throw.
    EXPECT_FALSE(UpdateInfo::latestFromListing(QStringLiteral("not xml at all"), listing));
}

TEST(UpdateInfo, FileNameTable) {
    struct Case {
        const char* url;
        // The last path segment is used if it has a known installer extension and a name before
        // it; otherwise a name is built from the version. The path is split before %2F is decoded,
        // so ..%2F..%2Fevil.exe stays one segment and its slashes become underscores, leaving
        // nothing that could point to another folder.
        const char* name;
    } cases[] = {
        {"https://x.cn/exe/setup%20(1).EXE", "setup__1_.EXE"},
        {"https://x.cn/exe/download", "Tovra-v3.9.6-win64-setup.exe"},
        {"https://x.cn/exe/.exe", "Tovra-v3.9.6-win64-setup.exe"},
        {"https://x.cn/", "Tovra-v3.9.6-win64-setup.exe"},
        {"https://x.cn/exe/Tovra-v3.9.6-win64-setup.exe?sig=1", "Tovra-v3.9.6-win64-setup.exe"},
        {"https://x.cn/exe/a.msi", "a.msi"},
        {"https://x.cn/exe/..%2F..%2Fevil.exe", ".._.._evil.exe"},
        {"https://x.cn/linux/tovra_3.9.6_amd64.deb", "tovra_3.9.6_amd64.deb"},
        {"https://x.cn/linux/Tovra-3.9.6.AppImage", "Tovra-3.9.6.AppImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UpdateInfo info;
        info.version = QStringLiteral("3.9.6");
        info.url = QUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(info.fileName(), QString::fromUtf8(c.name));
    }
    UpdateInfo odd;
    // The version goes into the fallback name, so its slash and space must be replaced as well.
    odd.version = QStringLiteral("3.9/6 beta");
    odd.url = QUrl(QStringLiteral("https://x.cn/get"));
    EXPECT_EQ(odd.fileName(), QStringLiteral("Tovra-v3.9_6_beta-win64-setup.exe"));
}
