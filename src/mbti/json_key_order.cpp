/*
 * Walks a JSON text once by recursive descent and records the member names of each object in the
 * order they are written. The scanner fills a tree of nodes that mirrors the nesting, and look-ups
 * then step down that tree by name or index. Values are skipped rather than kept, and syntax is
 * checked only as far as the walk needs, so the text should have passed a real parser first.
 */
#include "mbti/json_key_order.h"

#include <QJsonArray>
#include <QJsonDocument>

class JsonKeyScanner {
public:
    // Keeps a reference, so the text must outlive the scanner.
    explicit JsonKeyScanner(const QByteArray& text) : m_s(text) {}

    // Consumes one value and leaves m_i just behind it. Objects and arrays fill the node; strings
    // and other scalars leave it without keys or children.
    bool value(JsonKeyOrder& node) {
        skipSpace();
        if (m_i >= m_s.size()) return false;
        const char c = m_s[m_i];
        if (c == '{') return object(node);
        if (c == '[') return array(node);
        if (c == '"') return string(nullptr);
        // number, true, false, null: everything up to the next delimiter
        while (m_i < m_s.size() && !isDelimiter(m_s[m_i])) ++m_i;
        return true;
    }

private:
    static bool isDelimiter(char c) {
        return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\r' || c == '\t';
    }
    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\r' || m_s[m_i] == '\t')) ++m_i;
    }
    bool expect(char c) {
        skipSpace();
        if (m_i >= m_s.size() || m_s[m_i] != c) return false;
        ++m_i;
        return true;
    }
    // Steps over one string, taking a backslash together with the character after it, so that an
    // escaped quote does not end the string early. An unterminated string fails. A null out skips
    // the decoding, which only keys need.
    bool string(QString* out) {
        if (!expect('"')) return false;
        // One back from m_i, so that the slice includes the opening quote.
        const qsizetype start = m_i - 1;
        while (m_i < m_s.size() && m_s[m_i] != '"') m_i += m_s[m_i] == '\\' ? 2 : 1;
        if (m_i >= m_s.size()) return false;
        ++m_i;
        if (out) {
            // Let Qt decode the escapes of the key.
            const QByteArray doc = '[' + m_s.mid(start, m_i - start) + ']';
            *out = QJsonDocument::fromJson(doc).array().at(0).toString();
        }
        return true;
    }
    bool object(JsonKeyOrder& node) {
        ++m_i;
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == '}') return ++m_i, true;
        for (;;) {
            QString key;
            if (!string(&key) || !expect(':')) return false;
            auto child = std::make_shared<JsonKeyOrder>();
            if (!value(*child)) return false;
            // A repeated name keeps its first position but takes the later subtree:
            // {"b":1,"a":2,"b":3} gives the keys b, a. Keys and children must stay the same
            // length, because member() uses one index for both.
            const qsizetype seen = node.m_keys.indexOf(key);
            if (seen < 0) {
                node.m_keys.append(key);
                node.m_children.push_back(std::move(child));
            } else {
                node.m_children[size_t(seen)] = std::move(child);  // the parser keeps the last value
            }
            skipSpace();
            if (m_i < m_s.size() && m_s[m_i] == ',') { ++m_i; continue; }
            return expect('}');
        }
    }
    // Adds a child for each item, scalars included, so that child positions equal array indexes;
    // m_keys stays empty, which is how at() recognises an array.
    bool array(JsonKeyOrder& node) {
        ++m_i;
        skipSpace();
        if (m_i < m_s.size() && m_s[m_i] == ']') return ++m_i, true;
        for (;;) {
            auto child = std::make_shared<JsonKeyOrder>();
            if (!value(*child)) return false;
            node.m_children.push_back(std::move(child));
            skipSpace();
            if (m_i < m_s.size() && m_s[m_i] == ',') { ++m_i; continue; }
            return expect(']');
        }
    }

    const QByteArray& m_s;
    qsizetype m_i = 0;
};

JsonKeyOrder JsonKeyOrder::scan(const QByteArray& text) {
    JsonKeyOrder root;
    JsonKeyScanner scanner(text);
    // A failed walk may have filled part of the tree, so that part is dropped instead of returned.
    if (!scanner.value(root)) return {};
    return root;
}

// One shared node that lives until the program ends, so look-ups can return a reference on a miss
// and chained calls need no null check.
const JsonKeyOrder& JsonKeyOrder::empty() {
    static const JsonKeyOrder e;
    return e;
}

const JsonKeyOrder& JsonKeyOrder::member(const QString& key) const {
    const qsizetype i = m_keys.indexOf(key);
    if (i < 0 || size_t(i) >= m_children.size()) return empty();
    return *m_children[size_t(i)];
}

const JsonKeyOrder& JsonKeyOrder::at(qsizetype index) const {
    // A node with keys is an object, whose children are reached by name only.
    if (!m_keys.isEmpty() || index < 0 || size_t(index) >= m_children.size()) return empty();
    return *m_children[size_t(index)];
}

// With b, a scanned and a, b, c given, the result is b, a, c. Scanned names that were not asked
// for are left out, and a repeated input key appears once.
QStringList JsonKeyOrder::ordered(const QStringList& keys) const {
    QStringList out;
    for (const QString& k : m_keys)
        if (keys.contains(k)) out.append(k);
    for (const QString& k : keys)
        if (!out.contains(k)) out.append(k);
    return out;
}
