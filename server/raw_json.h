#pragma once
// Large JSON bodies taken as text: checked whole, then read only where a
// member is needed, so a document is stored as the client sent it instead of
// being built into Qt's tree and written out again.
#include <QByteArray>
#include <optional>
#include <utility>

namespace devserver {

// True when `text` is one well-formed JSON object.
bool isJsonObjectText(const QByteArray& text);

// Where a value lies in a text that isJsonObjectText() accepted: [begin, end).
using JsonSpan = std::pair<qsizetype, qsizetype>;
// The value of the member `key` of the object at `object` (the last one
// when a key repeats, as Qt's reader keeps it); none when there is no such
// member or `object` is not an object.
std::optional<JsonSpan> jsonMember(const QByteArray& text, JsonSpan object, const QByteArray& key);
inline JsonSpan wholeJson(const QByteArray& text) { return {0, text.size()}; }

}  // namespace devserver
