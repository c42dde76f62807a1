#pragma once
// What a record wrote, kept with the record: its JSON as text with its hash
// (OrderedJson::written), shared by the copies of the record's value, so a
// document of 100,000 records written again (a save's rows, a push, a
// sync's merge) copies and compares texts instead of writing every record
// anew. Safe to use from any thread: a worker writing a snapshot fills in
// what the live state's copies then find.

#include <atomic>
#include <memory>
#include <optional>

#include "toolkit/ordered_json.h"
#include "toolkit/simd_json.h"

// While one is held on a thread, records written there that kept nothing
// yet keep nothing either: their JSON is wanted as a tree (a merge of a few
// records read into values and made Qt values again), not as text.
class WrittenAsTrees {
public:
    WrittenAsTrees() { ++depth(); }
    ~WrittenAsTrees() { --depth(); }
    WrittenAsTrees(const WrittenAsTrees&) = delete;
    WrittenAsTrees& operator=(const WrittenAsTrees&) = delete;
    static bool active() { return depth() > 0; }

private:
    static int& depth() {
        thread_local int d = 0;
        return d;
    }
};

// For a record changed only by making a new value (copyWith): the new value
// starts with nothing kept (fresh()).
class WrittenOnce {
public:
    WrittenOnce() : m_slot(std::make_shared<Slot>()) {}
    // A record's value is the same whatever it has written.
    friend bool operator==(const WrittenOnce&, const WrittenOnce&) { return true; }
    // The record has become another value.
    void fresh() { m_slot = std::make_shared<Slot>(); }
    // The JSON kept, else the one `make` gives, kept from now on.
    template <typename Make>
    OrderedJson of(Make&& make) const {
        if (std::shared_ptr<const OrderedJson> kept = m_slot->json.load(std::memory_order_acquire)) return *kept;
        if (WrittenAsTrees::active()) return make();
        const OrderedJson tree = make();
        auto made = std::make_shared<const OrderedJson>(OrderedJson::written(tree, SimdJson::hashOf(tree)));
        m_slot->json.store(made, std::memory_order_release);
        return *made;
    }

private:
    struct Slot {
        std::atomic<std::shared_ptr<const OrderedJson>> json;
    };
    std::shared_ptr<Slot> m_slot;
};

// For a record whose members may be changed where it stands: what was
// written counts only while the record equals the copy it was written from
// and the context it was written in (`context`, such as the local zone its
// times were written in) is the same.
template <typename Record>
class WrittenChecked {
public:
    WrittenChecked() : m_slot(std::make_shared<Slot>()) {}
    friend bool operator==(const WrittenChecked&, const WrittenChecked&) { return true; }
    // `self` is the member of Record that holds this.
    template <typename Make>
    OrderedJson of(const Record& record, WrittenChecked Record::*self, quint64 context, Make&& make) const {
        return of(record, self, context, make, [&make] {
            const OrderedJson tree = make();
            return OrderedJson::written(tree, SimdJson::hashOf(tree));
        });
    }

    // The same with the written form made by `makeWritten` (the text and
    // hash OrderedJson::written makes of `make`'s tree) where one is kept.
    template <typename Make, typename MakeWritten>
    OrderedJson of(const Record& record, WrittenChecked Record::*self, quint64 context, Make&& make, MakeWritten&& makeWritten) const {
        if (!m_slot) return make();
        if (std::shared_ptr<const Kept> kept = m_slot->kept.load(std::memory_order_acquire);
            kept && kept->context == context && kept->as == record)
            return kept->json;
        if (WrittenAsTrees::active()) return make();
        auto made = std::make_shared<Kept>(Kept{.as = record, .context = context, .json = makeWritten()});
        // The copy keeps nothing itself (it would hold its own slot).
        (made->as.*self).m_slot.reset();
        OrderedJson out = made->json;
        m_slot->kept.store(std::shared_ptr<const Kept>(std::move(made)), std::memory_order_release);
        return out;
    }

private:
    struct Kept {
        Record as;
        quint64 context = 0;
        OrderedJson json;
    };
    struct Slot {
        std::atomic<std::shared_ptr<const Kept>> kept;
    };
    std::shared_ptr<Slot> m_slot;
};
