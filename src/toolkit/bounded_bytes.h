#pragma once
// Encoded bytes by key in insertion order, bounded by count and by total
// size: putting a key again moves it to the end; the oldest entries go first
// when a bound is passed. A hit does not refresh an entry. A single entry
// larger than the byte bound evicts everything, itself included.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <list>
#include <optional>
#include <utility>

class BoundedBytes {
public:
    BoundedBytes(int maxEntries, qint64 maxBytes) : m_maxEntries(maxEntries), m_maxBytes(maxBytes) {}

    void put(const QString& key, const QByteArray& bytes) {
        remove(key);
        m_order.emplace_back(key, bytes);
        m_index.insert(key, std::prev(m_order.end()));
        m_total += bytes.size();
        while (!m_order.empty() && (qsizetype(m_order.size()) > m_maxEntries || m_total > m_maxBytes)) {
            m_total -= m_order.front().second.size();
            m_index.remove(m_order.front().first);
            m_order.pop_front();
        }
    }

    std::optional<QByteArray> peek(const QString& key) const {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd()) return std::nullopt;
        return it.value()->second;
    }

    void remove(const QString& key) {
        const auto it = m_index.find(key);
        if (it == m_index.end()) return;
        m_total -= it.value()->second.size();
        m_order.erase(it.value());
        m_index.erase(it);
    }

    void clear() {
        m_order.clear();
        m_index.clear();
        m_total = 0;
    }

    int count() const { return int(m_order.size()); }
    qint64 total() const { return m_total; }

private:
    using Entry = std::pair<QString, QByteArray>;
    std::list<Entry> m_order;  // oldest first
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_total = 0;
};
