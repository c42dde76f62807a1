/*
 * Keeps decoded images in a list ordered by last use, with a hash from key to list position, so a
 * look-up needs no walk. Inserting an image and changing the limits both end in evict(), which
 * drops old unpinned entries until count and bytes fit. m_bytes has to stay the sum of the
 * entries' sizes, so it changes wherever an entry enters or leaves.
 */
#include "toolkit/image_cache.h"

#include "toolkit/memory_trim.h"

ImageCache& ImageCache::instance() {
    static ImageCache c;
    return c;
}

void ImageCache::setLimits(int maxCount, qint64 maxBytes) {
    m_maxCount = maxCount;
    m_maxBytes = maxBytes;
    evict();
}

void ImageCache::insert(const QString& key, const QImage& image) {
    if (auto it = m_index.find(key); it != m_index.end()) {
        m_bytes -= it.value()->bytes;
        // The pins carry over to the new picture, so a later unpin() still matches a pin made
        // before the replacement.
        const int pins = it.value()->pins;
        m_entries.erase(it.value());
        m_index.erase(it);
        m_entries.push_front({key, image, image.sizeInBytes(), pins});
    } else {
        m_entries.push_front({key, image, image.sizeInBytes(), 0});
    }
    m_index.insert(key, m_entries.begin());
    m_bytes += m_entries.front().bytes;
    evict();
    // A decode just ended (and freed its buffers).
    MemoryTrim::releaseFreedSoon();
}

QImage ImageCache::find(const QString& key) {
    auto it = m_index.find(key);
    if (it == m_index.end()) return {};
    // splice relinks the node without copying it, so the iterator held in m_index stays valid.
    m_entries.splice(m_entries.begin(), m_entries, it.value());
    return m_entries.front().image;
}

void ImageCache::pin(const QString& key) {
    if (auto it = m_index.find(key); it != m_index.end()) ++it.value()->pins;
}

void ImageCache::unpin(const QString& key) {
    if (auto it = m_index.find(key); it != m_index.end() && it.value()->pins > 0) --it.value()->pins;
}

void ImageCache::evict() {
    // Oldest unpinned images go first; pinned ones are on screen.
    auto it = m_entries.end();
    // If only pinned entries are left, the walk reaches the front and stops with the cache still
    // over its limits.
    while ((int(m_entries.size()) > m_maxCount || m_bytes > m_maxBytes) && it != m_entries.begin()) {
        --it;
        if (it->pins > 0) continue;
        m_bytes -= it->bytes;
        m_index.remove(it->key);
        it = m_entries.erase(it);
    }
}

void ImageCache::clear() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->pins > 0) {
            ++it;
            continue;
        }
        m_bytes -= it->bytes;
        m_index.remove(it->key);
        it = m_entries.erase(it);
    }
}

void ImageCache::clearLiveImages() {
    m_entries.clear();
    m_index.clear();
    m_bytes = 0;
}

int ImageCache::liveCount() const {
    int n = 0;
    for (const auto& e : m_entries) n += e.pins > 0 ? 1 : 0;
    return n;
}
