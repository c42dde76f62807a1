/*
 * Classifies and tidies web addresses as text, without opening them.
 */
#include "utils/links.h"

#include <QRegularExpression>
#include <QUrl>

bool isDownloadLink(const QString& url) {
    // The search is not tied to the path: "page?f=a.zip" matches as well, while "a.zipper" does
    // not.
    static const QRegularExpression re(QStringLiteral(R"(\.(exe|zip|7z|apk|msi)(\?|#|$))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(url).hasMatch();
}

std::optional<QString> normalizeWebUrl(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) return QStringLiteral("https://") + trimmed;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    // "http://" alone or "http:/path" names no site; opening it does nothing useful.
    if (url.host().isEmpty()) return std::nullopt;
    // Encoding leaves plain ASCII, with spaces and Chinese characters in the path percent-encoded.
    return url.toString(QUrl::FullyEncoded);
}

QString withoutTrailingSlashes(QString base) {
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}
