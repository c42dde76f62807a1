/*
 * Resolves an avatar reference through Api::imageUrl and returns it only if it is https or shares
 * scheme, host and port with Api::baseUrl.
 */
#include "games/game_avatar.h"

#include <QUrl>

#include "services/api.h"

QString playerAvatarUrl(const QString& av) {
    const QString resolved = Api::imageUrl(av.trimmed());
    if (resolved.isEmpty()) return {};
    const QUrl url(resolved, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (url.scheme() == QLatin1String("https")) return resolved;
    const QUrl base(Api::baseUrl());
    // An http address without a port counts as port 80, so an explicit 80 on just one side still
    // matches.
    const bool sameOrigin = url.scheme() == base.scheme() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
                            url.port(url.scheme() == QLatin1String("http") ? 80 : -1) ==
                                base.port(base.scheme() == QLatin1String("http") ? 80 : -1);
    return sameOrigin ? resolved : QString();
}
