#pragma once
// The object storage's origin (scheme and host, no trailing slash), shared by
// the card catalogue, the ambient sounds and the updater.
#include <QString>
#include <QStringList>

namespace ObjectStorage {

// TOVRA_STORAGE_BASE in the environment replaces the built-in host and
// setBase replaces both (empty resets). Test runs have no built-in base, so
// nothing reaches the real storage by accident.
QString base();
void setBase(const QString& base);

// encodeURIComponent: letters, digits and - _ . ! ~ * ' ( ) stay, the rest is
// UTF-8 percent-encoded.
QString encodeSegment(const QString& segment);

// base() + "/" + each segment encoded, joined by "/".
QString url(const QStringList& segments);

}  // namespace ObjectStorage
