#pragma once
// The app's decoded-image cache: least recently used images, bounded both by
// count and by bytes. Views pin the images they show ("live" images).

#include <QHash>
#include <QImage>
#include <QString>
#include <list>

class ImageCache {
public:
    static ImageCache& instance();

    void setLimits(int maxCount, qint64 maxBytes);
    int maxCount() const { return m_maxCount; }
    qint64 maxBytes() const { return m_maxBytes; }

    void insert(const QString& key, const QImage& image);
    QImage find(const QString& key);  // null when absent; refreshes its age
    void pin(const QString& key);
    void unpin(const QString& key);

    // Drops every unpinned image.
    void clear();
    // Drops the pinned images too.
    void clearLiveImages();

    int count() const { return int(m_entries.size()); }
    qint64 bytes() const { return m_bytes; }
    int liveCount() const;

private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes = 0;
        int pins = 0;
    };
    void evict();
    std::list<Entry> m_entries;  // front = most recent
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_maxCount = 1000;
    qint64 m_maxBytes = 100 << 20;
    qint64 m_bytes = 0;
};
