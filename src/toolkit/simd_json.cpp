/*
 * Turns elements parsed by simdjson into Qt values and hashes, and keeps parsers for reuse. Both
 * hashOf overloads build on the same helpers, seeds and start values, so a parsed element and an
 * OrderedJson tree of the same content hash alike; a change to one has to be made in the other. A
 * PooledParser takes a parser out of the shared pool under its lock and gives it back when
 * destroyed. readSplit works with a parser of its own, converts the members of the root through
 * qtValueOf, and passes the elements of one chosen list to a callback.
 */
#include "toolkit/simd_json.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <simdjson.h>
#include <string>
#include <type_traits>
#include <vector>

#include "toolkit/ordered_json.h"

namespace {

namespace simd_json_dom = simdjson::dom;

QString simdJsonTextOf(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Spreads every input bit over the whole word. Each step can be reversed, so two different inputs
// never give the same result here.
quint64 simdJsonMix(quint64 x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

quint64 simdJsonBytes(std::string_view s, quint64 seed) { return simdJsonMix(quint64(qHashBits(s.data(), s.size(), size_t(seed)))); }

// Every kind of number is hashed as a double, so 1 and 1.0 agree. Integers beyond 2^53 may share a
// hash: 9007199254740993 rounds to 9007199254740992.
quint64 simdJsonNumber(double d) {
    if (d == 0) d = 0;  // -0 and 0 compare equal
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return simdJsonMix(bits ^ 0x6e756d626572ull);
}

// A string's hash as its UTF-8 bytes give it (QString::toUtf8's bytes).
quint64 simdJsonText(const QString& s, quint64 seed) {
    // The buffer is reused by later calls on the same thread, which spares an allocation per
    // string. A code unit below 0x80 is its own UTF-8 byte; the first one above that sends the
    // whole string through toUtf8 instead.
    thread_local std::string ascii;
    const QChar* chars = s.constData();
    const qsizetype size = s.size();
    ascii.resize(size_t(size));
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c >= 0x80) {
            const QByteArray utf8 = s.toUtf8();
            return simdJsonBytes(std::string_view(utf8.constData(), size_t(utf8.size())), seed);
        }
        ascii[size_t(i)] = char(c);
    }
    return simdJsonBytes(ascii, seed);
}

// Parsers kept for the next use: two, as a pull reads its reply while the
// base's text is read beside it; one that grew for a text beyond any
// document's (64 MiB) is let go.
constexpr size_t kSimdJsonPooled = 2;
constexpr size_t kSimdJsonPooledCapacity = size_t(80) << 20;

struct SimdJsonPool {
    std::mutex lock;
    std::vector<std::unique_ptr<simd_json_dom::parser>> parsers;
};

SimdJsonPool& simdJsonPool() {
    // Never deleted, so a PooledParser destroyed while the process is ending still finds the pool
    // and its mutex alive.
    static auto* pool = new SimdJsonPool;
    return *pool;
}

}  // namespace

namespace SimdJson {

PooledParser::PooledParser(size_t bytes) {
    SimdJsonPool& pool = simdJsonPool();
    {
        const std::lock_guard guard(pool.lock);
        // A parser that grows faults its memory in again: the text takes the
        // smallest that holds it, so a larger one stays for a larger text.
        auto picked = pool.parsers.end();
        for (auto it = pool.parsers.begin(); it != pool.parsers.end(); ++it) {
            const size_t capacity = (*it)->capacity();
            if (picked == pool.parsers.end()) {
                picked = it;
                continue;
            }
            const size_t best = (*picked)->capacity();
            const bool holds = bytes > 0 && capacity >= bytes, bestHolds = bytes > 0 && best >= bytes;
            // Prefers the smallest parser that holds the text, else the largest there is. With 10
            // and 40 MiB pooled, a 5 MiB text takes the 10, a 20 MiB text the 40, and a 60 MiB
            // text the 40 as well, which then has to grow. Zero bytes means the size is unknown,
            // and also takes the largest.
            if (holds ? !bestHolds || capacity < best : !bestHolds && capacity > best) picked = it;
        }
        if (picked != pool.parsers.end()) {
            // Taken out of the pool, not lent from it, so no other thread can be handed the same
            // parser while this one is in use.
            m_parser = std::move(*picked);
            pool.parsers.erase(picked);
        }
    }
    if (!m_parser) m_parser = std::make_unique<simd_json_dom::parser>();
}

PooledParser::~PooledParser() {
    // One that never parsed saves nothing; the pool keeps the largest.
    if (!m_parser || m_parser->capacity() == 0 || m_parser->capacity() > kSimdJsonPooledCapacity) return;
    // Declared before the guard and so destroyed after it: the large buffers of a replaced parser
    // are freed once the lock is released.
    std::unique_ptr<simd_json_dom::parser> gone;
    SimdJsonPool& pool = simdJsonPool();
    const std::lock_guard guard(pool.lock);
    if (pool.parsers.size() < kSimdJsonPooled) {
        pool.parsers.push_back(std::move(m_parser));
        return;
    }
    auto smallest = std::min_element(pool.parsers.begin(), pool.parsers.end(),
                                     [](const auto& a, const auto& b) { return a->capacity() < b->capacity(); });
    // A parser of equal or smaller capacity is not pooled; it stays in m_parser and is freed with
    // this object.
    if ((*smallest)->capacity() < m_parser->capacity()) {
        gone = std::move(*smallest);
        *smallest = std::move(m_parser);
    }
}

int PooledParser::pooledForTests() {
    SimdJsonPool& pool = simdJsonPool();
    const std::lock_guard guard(pool.lock);
    return int(pool.parsers.size());
}

void PooledParser::drainPoolForTests() {
    // Outlives the guard, so the parsers are freed outside the lock. Those in use at this moment
    // are not in the pool and may return to it later.
    std::vector<std::unique_ptr<simd_json_dom::parser>> gone;
    SimdJsonPool& pool = simdJsonPool();
    const std::lock_guard guard(pool.lock);
    gone.swap(pool.parsers);
}

// Copies everything, nested values included, so the result stays valid after the parser that owns
// the element is reused or destroyed.
QJsonValue qtValueOf(const simdjson::dom::element& e) {
    switch (e.type()) {
    case simd_json_dom::element_type::OBJECT: {
        QJsonObject o;
        for (auto [key, value] : simd_json_dom::object(e)) o.insert(simdJsonTextOf(key), qtValueOf(value));  // the last of a repeated name counts
        return o;
    }
    case simd_json_dom::element_type::ARRAY: {
        QJsonArray a;
        for (simd_json_dom::element item : simd_json_dom::array(e)) a.append(qtValueOf(item));
        return a;
    }
    case simd_json_dom::element_type::STRING: return simdJsonTextOf(std::string_view(e));
    case simd_json_dom::element_type::INT64: return qint64(int64_t(e));
    // Qt reads an integer beyond 64 bits as the nearest double, as this does.
    case simd_json_dom::element_type::UINT64: return double(uint64_t(e));
    case simd_json_dom::element_type::DOUBLE: return double(e);
    case simd_json_dom::element_type::BOOL: return bool(e);
    case simd_json_dom::element_type::NULL_VALUE: return QJsonValue(QJsonValue::Null);
    }
    // Reached only for an element type without a case above; readSplit turns it into an empty
    // result.
    throw Declined{};
}

quint64 hashOf(const simdjson::dom::element& e) {
    switch (e.type()) {
    case simd_json_dom::element_type::OBJECT: {
        // Members in any order hash alike, as QJsonObject compares them.
        quint64 h = 0x6f626a656374ull;
        // A sum does not depend on order, so {"a":1,"b":2} and {"b":2,"a":1} agree. Name and value
        // are mixed together before adding, which ties each value to its name: {"a":2,"b":1} gives
        // a different sum, barring a collision.
        for (auto [key, value] : simd_json_dom::object(e)) h += simdJsonMix(simdJsonBytes(key, 7) + 31 * hashOf(value));
        return simdJsonMix(h);
    }
    case simd_json_dom::element_type::ARRAY: {
        quint64 h = 0x6172726179ull;
        // Mixing after each item makes the position count, so [1,2] and [2,1] are told apart. An
        // empty array keeps the start value.
        for (simd_json_dom::element item : simd_json_dom::array(e)) h = simdJsonMix(h * 31 + hashOf(item));
        return h;
    }
    case simd_json_dom::element_type::STRING: return simdJsonBytes(std::string_view(e), 3);
    case simd_json_dom::element_type::INT64: return simdJsonNumber(double(int64_t(e)));
    case simd_json_dom::element_type::UINT64: return simdJsonNumber(double(uint64_t(e)));
    case simd_json_dom::element_type::DOUBLE: return simdJsonNumber(double(e));
    case simd_json_dom::element_type::BOOL: return bool(e) ? 0x74727565ull : 0x66616c7365ull;
    case simd_json_dom::element_type::NULL_VALUE: return 0x6e756c6cull;
    }
    return 0;
}

quint64 hashOf(const OrderedJson& v) {
    // A written value answers from its stored hash, also when nested in a tree, so its text is not
    // read back. That hash must therefore equal what the tree would give.
    if (const OrderedJson::Written* w = v.writtenForm()) return w->hash;
    return v.visit([](const auto& x) -> quint64 {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0x6e756c6cull;
        else if constexpr (std::is_same_v<T, bool>) return x ? 0x74727565ull : 0x66616c7365ull;
        else if constexpr (std::is_same_v<T, qint64>) return simdJsonNumber(double(x));
        else if constexpr (std::is_same_v<T, double>) return simdJsonNumber(x);
        else if constexpr (std::is_same_v<T, QString>) return simdJsonText(x, 3);
        else if constexpr (std::is_same_v<T, OrderedJson::Array>) {
            quint64 h = 0x6172726179ull;
            for (const OrderedJson& item : x) h = simdJsonMix(h * 31 + hashOf(item));
            return h;
        } else {
            quint64 h = 0x6f626a656374ull;
            for (const auto& [key, value] : x) h += simdJsonMix(simdJsonText(key, 7) + 31 * hashOf(value));
            return simdJsonMix(h);
        }
    });
}

}  // namespace SimdJson

namespace SimdJson {

Field Field::of(const simdjson::dom::element& e) {
    if (e.type() == simd_json_dom::element_type::STRING) return ofString(simdJsonTextOf(std::string_view(e)));
    return Field(qtValueOf(e));
}

// A null from slot skips the member without converting its value. When a name is repeated and slot
// returns the same field again, the later value overwrites the earlier. The shared callback may be
// empty; it is asked only about members that are strings themselves, and a string it returns is
// used in place of decoding the text again.
void readFields(const simdjson::dom::element& object, const std::function<Field*(std::string_view key)>& slot,
                const std::function<const QString*(std::string_view text)>& shared) {
    for (auto [key, value] : simd_json_dom::object(object)) {
        Field* f = slot(key);
        if (!f) continue;
        const QString* held = shared && value.type() == simd_json_dom::element_type::STRING ? shared(std::string_view(value)) : nullptr;
        *f = held ? Field::ofString(*held) : Field::of(value);
    }
}

std::optional<Split> readSplit(const QByteArray& utf8, const QString& member, const ItemReader& item, int outsideAt) {
    simd_json_dom::parser parser;
    simd_json_dom::element root;
    // Given a pointer and a length, parse makes its own padded copy by default, so the QByteArray
    // needs no spare bytes at its end.
    if (parser.parse(utf8.constData(), size_t(utf8.size())).get(root) || root.type() != simd_json_dom::element_type::OBJECT)
        return std::nullopt;
    const QByteArray name = member.toUtf8();
    const std::string_view wanted(name.constData(), size_t(name.size()));
    try {
        Split out;
        simd_json_dom::array list;
        int index = 0;
        for (auto [key, value] : simd_json_dom::object(root)) {
            const int at = index++;
            if (key == wanted) {
                // Only the last one counts, as with Qt.
                out.hasList = false;
                out.listOutside = false;
                // Undoes what an earlier member of this name left. For "items",
                // {"items":[1],"items":5} ends with no list and 5 in the head, while
                // {"items":5,"items":[1]} ends with the list and no such entry in the head.
                out.head.remove(member);
                if (value.type() == simd_json_dom::element_type::ARRAY) {
                    list = simd_json_dom::array(value);
                    out.hasList = true;
                    // Positions count all members of the root from 0, repeated names included, so
                    // a negative outsideAt matches none. In {"a":1,"items":[2]} the list is at 1.
                    out.listOutside = at == outsideAt;
                    continue;
                }
            }
            out.head.insert(simdJsonTextOf(key), qtValueOf(value));
        }
        // The items are read only after the whole root, when it is settled which list counts, and
        // before the local parser that holds them goes. If item throws Declined midway, the result
        // is empty although earlier items were already handed over, so the caller has to discard
        // those.
        if (out.hasList && !out.listOutside)
            for (simd_json_dom::element e : list) item(e);
        return out;
    } catch (const Declined&) {
        return std::nullopt;
    }
}

}  // namespace SimdJson
