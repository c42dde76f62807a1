/*
 * Builds storage addresses: url() joins percent-encoded segments onto whatever base() resolves to
 * at that moment, so setBase() affects only URLs built afterwards.
 */
#include "services/object_storage.h"

#include <QUrl>

#include "services/platform_native.h"
#include "utils/links.h"

namespace {
QString& overrideBase() {
    static QString s;
    return s;
}
}  // namespace

namespace ObjectStorage {

QString base() {
    if (!overrideBase().isEmpty()) return overrideBase();
    const QString env = qEnvironmentVariable("TOVRA_STORAGE_BASE");
    if (!env.isEmpty()) return withoutTrailingSlashes(env.trimmed());
    if (Platform::isTest()) return QString();
    return withoutTrailingSlashes(QStringLiteral(TOVRA_STORAGE_HOST).trimmed());
}

void setBase(const QString& b) { overrideBase() = withoutTrailingSlashes(b.trimmed()); }

QString encodeSegment(const QString& segment) {
    // A slash inside a segment is encoded too: "a/b" becomes "a%2Fb" and stays one path part.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment, QByteArrayLiteral("!~*'()")));
}

QString url(const QStringList& segments) {
    QStringList parts;
    parts.reserve(segments.size());
    for (const QString& s : segments) parts << encodeSegment(s);
    // With an empty base the result is a bare path, such as "/a/b".
    return base() + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

}  // namespace ObjectStorage
