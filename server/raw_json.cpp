#include "raw_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>
#include <simdjson.h>

namespace devserver {

namespace {

bool rawJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

qsizetype rawJsonSkipSpace(const QByteArray& t, qsizetype at, qsizetype end) {
    while (at < end && rawJsonSpace(t[at])) ++at;
    return at;
}

// Past the string that starts at `at` (its opening quote). Strings are most
// of a document's bytes: their closing quote is found with memchr.
qsizetype rawJsonSkipString(const QByteArray& t, qsizetype at, qsizetype end) {
    const char* base = t.constData();
    const char* from = base + at + 1;
    for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', size_t(base + end - from)));
        if (!quote) return end;
        qsizetype backslashes = 0;
        while (quote - backslashes - 1 >= base + at + 1 && quote[-backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote - base + 1;
        from = quote + 1;
    }
}

// Past the value that starts at `at`; the text is known to be well formed.
qsizetype rawJsonSkipValue(const QByteArray& t, qsizetype at, qsizetype end) {
    if (at >= end) return end;
    const char c = t[at];
    if (c == '"') return rawJsonSkipString(t, at, end);
    if (c == '{' || c == '[') {
        int depth = 0;
        while (at < end) {
            const char d = t[at];
            if (d == '"') {
                at = rawJsonSkipString(t, at, end);
                continue;
            }
            if (d == '{' || d == '[') ++depth;
            else if (d == '}' || d == ']') {
                if (--depth == 0) return at + 1;
            }
            ++at;
        }
        return end;
    }
    while (at < end && !rawJsonSpace(t[at]) && t[at] != ',' && t[at] != '}' && t[at] != ']') ++at;
    return at;
}

bool rawJsonKeyIs(const QByteArray& t, qsizetype from, qsizetype to, const QByteArray& key) {
    const QByteArrayView inner(t.constData() + from + 1, to - from - 2);
    if (!inner.contains('\\')) return inner == key;
    // An escaped key is rare: Qt's reader spells it out.
    const QJsonDocument d = QJsonDocument::fromJson("[" + t.mid(from, to - from) + "]");
    return d.array().at(0).toString() == QString::fromUtf8(key);
}

}  // namespace

bool isJsonObjectText(const QByteArray& text) {
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text.constData(), size_t(text.size())).get(root) == simdjson::SUCCESS) return root.is_object();
    // simdjson refuses a few texts Qt's reader takes (a lone surrogate
    // escape, a number beyond a double): Qt's reader has the last word.
    QJsonParseError error{};
    const QJsonDocument d = QJsonDocument::fromJson(text, &error);
    return error.error == QJsonParseError::NoError && d.isObject();
}

std::optional<JsonSpan> jsonMember(const QByteArray& t, JsonSpan object, const QByteArray& key) {
    const qsizetype end = object.second;
    qsizetype at = rawJsonSkipSpace(t, object.first, end);
    if (at >= end || t[at] != '{') return std::nullopt;
    std::optional<JsonSpan> found;
    at = rawJsonSkipSpace(t, at + 1, end);
    while (at < end && t[at] == '"') {
        const qsizetype keyEnd = rawJsonSkipString(t, at, end);
        const bool match = rawJsonKeyIs(t, at, keyEnd, key);
        at = rawJsonSkipSpace(t, keyEnd, end);
        if (at >= end || t[at] != ':') break;
        const qsizetype valueStart = rawJsonSkipSpace(t, at + 1, end);
        const qsizetype valueEnd = rawJsonSkipValue(t, valueStart, end);
        if (match) found = JsonSpan{valueStart, valueEnd};
        at = rawJsonSkipSpace(t, valueEnd, end);
        if (at < end && t[at] == ',') at = rawJsonSkipSpace(t, at + 1, end);
    }
    return found;
}

}  // namespace devserver
