/*
 * Turns a JSON manifest or an object-storage listing into an UpdateInfo and orders versions.
 * fromJson reads each value under several key names, throws when version or address is unusable,
 * and lets the optional values fall back. latestFromListing builds a candidate from each matching
 * file name and keeps the highest by compareVersions. Versions are compared as digit strings, so
 * their length cannot overflow; the version code is a separate number that does not decide the
 * order.
 */
#include "update/update_info.h"

#include <QHostAddress>

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>

#include "services/models.h"

using namespace Qt::StringLiterals;

namespace {

// The value of the first key whose value is present and not null.
QJsonValue _first(const QJsonObject& j, std::initializer_list<const char16_t*> keys) {
    // An empty text counts as present: a "version" of "" hides a filled "versionName", while a
    // null one does not.
    for (const char16_t* k : keys) {
        const QJsonValue v = j.value(QStringView(k));
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString _text(const QJsonValue& v) {
    if (v.isUndefined() || v.isNull()) return {};
    return jsonTextForm(v).trimmed();
}

// An integer, a number truncated toward zero, or a text that reads as an
// integer; nothing for anything else.
std::optional<qint64> _asInt(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound lies just under 2^53, where a double still holds each integer exactly, so the
        // cast below is well defined: 12.9 gives 12 and -12.9 gives -12.
        if (!std::isfinite(d) || std::abs(d) > 9.0e15) return std::nullopt;
        return qint64(d);
    }
    if (v.isString()) {
        bool ok = false;
        // A text is not truncated as a number is: "12" gives 12, "12.5" gives nothing.
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

const QRegularExpression& _versionPattern() {
    // Open at the end, so "v3.10.0-beta" reads as 3.10.0 and a beta compares equal to its release.
    static const QRegularExpression re(uR"(^[vV]?(\d+)\.(\d+)\.(\d+))"_s);
    return re;
}

// The three numbers as digit strings without leading zeros, or nothing.
std::optional<std::array<QString, 3>> _versionParts(const QString& version) {
    const auto m = _versionPattern().match(version.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    std::array<QString, 3> parts;
    for (int i = 0; i < 3; ++i) {
        QString digits = m.captured(i + 1);
        while (digits.size() > 1 && digits.front() == u'0') digits.remove(0, 1);
        parts[size_t(i)] = digits;
    }
    return parts;
}

// Compares two digit strings by value, whatever their length.
int _compareDigits(const QString& a, const QString& b) {
    // Relies on leading zeros being gone: then the longer string is the larger number ("10" over
    // "9"), and at equal length text order is number order.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Array items become notes as they are; a single text is split into lines, each losing one leading
// bullet, so "- Fixed" becomes "Fixed". Other types give an empty list, and blank notes are
// dropped.
QStringList _notes(const QJsonValue& v) {
    QStringList raw;
    if (v.isArray()) {
        for (const QJsonValue& item : v.toArray())
            if (!item.isNull()) raw << jsonTextForm(item);
    } else if (v.isString()) {
        static const QRegularExpression lines(uR"(\r?\n)"_s);
        static const QRegularExpression bullet(uR"(^\s*[-•*]\s*)"_s);
        for (QString line : v.toString().split(lines)) raw << line.remove(bullet);
    }
    QStringList notes;
    for (const QString& n : raw) {
        const QString t = n.trimmed();
        if (!t.isEmpty()) notes << t;
    }
    return notes;
}

}  // namespace

bool UpdateInfo::isAllowedUrl(const QUrl& url) {
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0) return true;
    // The local back end speaks plain HTTP on this machine only; nothing on
    // the network can stand between, and the digest is checked either way.
    if (url.scheme().compare(u"http"_s, Qt::CaseInsensitive) != 0) return false;
    const QString host = url.host().toLower();
    if (host == u"localhost") return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

UpdateInfo UpdateInfo::fromJson(const QJsonObject& j, const QUrl& manifestUri) {
    UpdateInfo info;
    info.version = _text(_first(j, {u"version", u"versionName"}));
    // Only an empty version is refused. One such as "beta" passes, but compares as 0.0.0 and so is
    // never newer than what is installed.
    if (info.version.isEmpty()) throw UpdateFormatError(u"缺少版本号"_s);

    const QString urlText = _text(_first(j, {u"url", u"apk", u"apkUrl"}));
    if (urlText.isEmpty()) throw UpdateFormatError(u"缺少安装包地址"_s);
    QUrl url(urlText);
    // A relative address is resolved against the manifest's: "a.exe" beside /exe/update.json
    // becomes /exe/a.exe. The check must follow, so that it sees the final scheme and host.
    if (url.scheme().isEmpty()) url = manifestUri.resolved(url);
    if (!url.isValid() || url.host().isEmpty() || !UpdateInfo::isAllowedUrl(url))
        throw UpdateFormatError(u"安装包地址必须使用 HTTPS"_s);
    info.url = url;

    info.notes = _notes(_first(j, {u"notes", u"changelog", u"changes"}));
    const QString published = _text(_first(j, {u"publishedAt", u"date"}));
    if (!published.isEmpty()) info.publishedAt = published;

    static const QRegularExpression hex(uR"(^[a-fA-F0-9]{64}$)"_s);
    const QString sha = _text(_first(j, {u"sha256", u"hash"}));
    // A malformed digest is dropped without an error; download() then refuses the update. Lower
    // case matters because the digest is compared as text with the output of toHex.
    if (hex.match(sha).hasMatch()) info.sha256 = sha.toLower();

    const auto code = _asInt(_first(j, {u"versionCode", u"buildNumber"}));
    info.versionCode = code ? *code : versionCodeOf(info.version);
    info.size = _asInt(j.value(u"size")).value_or(0);
    // Only a JSON true counts; 1 or "true" leaves the update optional.
    info.mandatory = j.value(u"force") == QJsonValue(true) || j.value(u"mandatory") == QJsonValue(true);
    return info;
}

std::optional<UpdateInfo> UpdateInfo::latestFromListing(const QString& listing, const QUrl& listingUri) {
    using O = QRegularExpression::PatternOption;
    // The lazy match ends each block at its own closing tag; a greedy one would merge all entries
    // into one.
    static const QRegularExpression contents(uR"(<Contents>([\s\S]*?)</Contents>)"_s, O::CaseInsensitiveOption);
    static const QRegularExpression keyRe(uR"(<Key>([^<]+)</Key>)"_s, O::CaseInsensitiveOption);
    // The name must begin a path segment and end the key: "exe/Tovra-v3.10.0.exe" matches,
    // "exe/old-Tovra-v3.10.0.exe" does not.
    static const QRegularExpression fileRe(
        uR"((?:^|/)Tovra-v(\d+)\.(\d+)\.(\d+)(?:-release\.apk|-win64-setup\.exe|\.exe)$)"_s, O::CaseInsensitiveOption);
    static const QRegularExpression sizeRe(uR"(<Size>(\d+)</Size>)"_s, O::CaseInsensitiveOption);
    static const QRegularExpression modifiedRe(uR"(<LastModified>([^<]+)</LastModified>)"_s, O::CaseInsensitiveOption);

    std::optional<UpdateInfo> best;
    auto blocks = contents.globalMatch(listing);
    while (blocks.hasNext()) {
        const QString block = blocks.next().captured(1);
        const auto key = keyRe.match(block);
        if (!key.hasMatch()) continue;
        const QString k = key.captured(1);
        const auto file = fileRe.match(k);
        if (!file.hasMatch()) continue;

        UpdateInfo info;
        info.version = file.captured(1) + u'.' + file.captured(2) + u'.' + file.captured(3);
        info.versionCode = versionCodeOf(info.version);
        const auto size = sizeRe.match(block);
        if (size.hasMatch()) info.size = size.captured(1).toLongLong();
        const auto modified = modifiedRe.match(block);
        if (modified.hasMatch() && modified.captured(1).size() >= 10) info.publishedAt = modified.captured(1).left(10);
        // The leading slash resolves the key from the host's root, dropping the path and query of
        // the listing's address.
        info.url = listingUri.resolved(QUrl(u"/"_s + k));
        // On equal versions the entry listed first stays. No digest is set here, so download()
        // refuses such an entry before writing.
        if (!best || compareVersions(info.version, best->version) > 0) best = std::move(info);
    }
    return best;
}

QString UpdateInfo::fileName() const {
    static const QRegularExpression unsafe(uR"([^A-Za-z0-9._-])"_s);
    // Segments split on the written path: an encoded "/" stays inside one.
    const QString path = url.path(QUrl::FullyEncoded);
    // Decoding comes before the replacement, so an encoded slash cannot become a folder separator:
    // "a%2Fb.exe" ends as "a_b.exe".
    QString last = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(u'/') + 1).toUtf8());
    last.replace(unsafe, u"_"_s);
    // Linux packages keep their own ending too, so the desktop knows what
    // they are when they are handed over.
    static const QStringList endings{u".apk"_s, u".exe"_s, u".msi"_s, u".zip"_s, u".deb"_s, u".rpm"_s, u".appimage"_s};
    // An ending with nothing before it, such as ".exe" alone, does not count and leads to the name
    // built from the version.
    if (last.size() > 4) {
        for (const QString& e : endings)
            if (last.endsWith(e, Qt::CaseInsensitive) && last.size() > e.size()) return last;
    }
    QString v = version;
    v.replace(unsafe, u"_"_s);
    return u"Tovra-v"_s + v + u"-win64-setup.exe"_s;
}

bool UpdateInfo::isNewerThan(const InstalledVersion& installed) const {
    return compareVersions(version, installed.version) == 1;
}

int UpdateInfo::compareVersions(const QString& a, const QString& b) {
    static const std::array<QString, 3> zero{u"0"_s, u"0"_s, u"0"_s};
    const auto pa = _versionParts(a).value_or(zero);
    const auto pb = _versionParts(b).value_or(zero);
    // The first differing part decides: for 3.10.0 against 3.9.5 the majors tie, then 10 beats 9
    // and the result is 1.
    for (size_t i = 0; i < 3; ++i)
        if (const int c = _compareDigits(pa[i], pb[i]); c != 0) return c;
    return 0;
}

qint64 UpdateInfo::versionCodeOf(const QString& version) {
    const auto m = _versionPattern().match(version.trimmed());
    if (!m.hasMatch()) return 0;
    bool ok1 = false, ok2 = false, ok3 = false;
    const qint64 major = m.captured(1).toLongLong(&ok1);
    const qint64 minor = m.captured(2).toLongLong(&ok2);
    const qint64 patch = m.captured(3).toLongLong(&ok3);
    // Numbers too long to be a real version give no code.
    if (!ok1 || !ok2 || !ok3 || major > 1'000'000'000 || minor > 1'000'000'000 || patch > 1'000'000'000) return 0;
    // 3.9.5 gives 3000 + 900 + 5 = 3905. At the limits above the sum is about 1.1e12, well within
    // qint64.
    return major * 1000 + minor * 100 + patch;
}
