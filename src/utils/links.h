#pragma once
// Helpers for every place that opens a web address: tell a download from a
// page, and turn what a user or a resource list gives into a safe address.

#include <QString>
#include <optional>

// True when the address names an installer or archive (.exe, .zip, .7z,
// .apk, .msi) right before a query, a fragment or the end, in any case.
bool isDownloadLink(const QString& url);

// An http(s) address for the text, or nullopt: blank text, text that does
// not parse, and every other scheme give nullopt. Text without a scheme is
// taken as an https address.
std::optional<QString> normalizeWebUrl(const QString& text);

// A base address or host as settings give it, without trailing "/", so paths
// can be appended with their own leading "/".
QString withoutTrailingSlashes(QString base);
