#pragma once
// The recipe diary's whole-list documents, the shopping list and the fridge.
// Each edit changes the list on screen at once and sends the whole list; the
// back end's answer becomes the list. Saves run one at a time: while one is in
// flight further edits wait and the latest list goes next, and a reply is
// applied only when no edit came after its request, so a late answer never
// puts back an older list. Items keep a local key (a row's identity) across
// answers, so an edit replaces the row that was tapped.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>

#include "services/models.h"
#include "toolkit/notifier.h"

using CookToast = std::function<void(const QString&)>;
// The app's toast (Notifications::toast).
CookToast defaultCookToast();

template <typename T>
class CookListModel {
public:
    using Sender = std::function<QCoro::Task<QList<T>>(QList<T>)>;
    struct Entry {
        quint64 key = 0;
        T item;
    };

    CookListModel(Sender send, QString failureText, CookToast toast)
        : m_s(std::make_shared<State>()) {
        m_s->send = std::move(send);
        m_s->failureText = std::move(failureText);
        m_s->toast = std::move(toast);
        m_s->notifier = &m_notifier;
    }
    ~CookListModel() {
        m_s->notifier = nullptr;
        m_s->toast = {};
    }
    CookListModel(const CookListModel&) = delete;
    CookListModel& operator=(const CookListModel&) = delete;

    Notifier& notifier() { return m_notifier; }
    const QList<Entry>& entries() const { return m_s->entries; }
    QList<T> items() const { return m_s->items(); }
    qsizetype size() const { return m_s->entries.size(); }
    bool isEmpty() const { return m_s->entries.isEmpty(); }
    const T* find(quint64 key) const {
        for (const Entry& e : m_s->entries)
            if (e.key == key) return &e.item;
        return nullptr;
    }
    // True while a save is in flight.
    bool saving() const { return m_s->running; }

    // A loaded list (or an empty one at sign-out); answers to earlier saves
    // no longer apply.
    void reset(const QList<T>& list) {
        m_s->entries.clear();
        for (const T& t : list) m_s->entries.append({m_s->nextKey++, t});
        m_s->touch();
    }
    quint64 append(const T& item) {
        const quint64 key = m_s->nextKey++;
        m_s->entries.append({key, item});
        m_s->touch();
        return key;
    }
    bool replace(quint64 key, const T& item) {
        for (Entry& e : m_s->entries)
            if (e.key == key) {
                e.item = item;
                m_s->touch();
                return true;
            }
        return false;
    }
    bool remove(quint64 key) {
        for (qsizetype i = 0; i < m_s->entries.size(); ++i)
            if (m_s->entries[i].key == key) {
                m_s->entries.removeAt(i);
                m_s->touch();
                return true;
            }
        return false;
    }

    // Sends the list as it is now (or a later one); completes with whether the
    // request that carried it was stored. A failure shows the failure text.
    QCoro::Task<bool> save() {
        auto waiter = std::make_shared<QPromise<bool>>();
        waiter->start();
        m_s->waiters.append(waiter);
        ++m_s->wanted;
        if (!m_s->running) run(m_s);
        QFuture<bool> done = waiter->future();
        co_return co_await done;
    }

protected:
    // Shows a toast while the list still exists.
    CookToast toaster() const {
        return [s = m_s](const QString& text) {
            if (s->toast) s->toast(text);
        };
    }

private:
    struct State {
        QList<Entry> entries;
        quint64 nextKey = 1;
        quint64 version = 0;  // every local change
        quint64 wanted = 0;   // saves asked for
        quint64 sent = 0;
        bool running = false;
        QList<std::shared_ptr<QPromise<bool>>> waiters;
        Sender send;
        QString failureText;
        CookToast toast;
        Notifier* notifier = nullptr;

        QList<T> items() const {
            QList<T> out;
            out.reserve(entries.size());
            for (const Entry& e : entries) out.append(e.item);
            return out;
        }
        void touch() {
            ++version;
            if (notifier) notifier->notify();
        }
    };

    static QCoro::Task<> run(std::shared_ptr<State> s) {
        s->running = true;
        while (s->sent < s->wanted) {
            s->sent = s->wanted;
            const quint64 version = s->version;
            QList<quint64> keys;
            for (const Entry& e : s->entries) keys.append(e.key);
            const auto waiters = std::exchange(s->waiters, {});
            bool ok = false;
            QList<T> answer;
            try {
                QCoro::Task<QList<T>> pending = s->send(s->items());
                answer = co_await std::move(pending);
                ok = true;
            } catch (...) {
            }
            if (ok && s->version == version) {
                s->entries.clear();
                const bool sameRows = answer.size() == keys.size();
                for (qsizetype i = 0; i < answer.size(); ++i)
                    s->entries.append({sameRows ? keys[i] : s->nextKey++, answer[i]});
                // Not a local change: the next answer may still apply.
                if (s->notifier) s->notifier->notify();
            }
            if (!ok && s->toast) s->toast(s->failureText);
            for (const auto& w : waiters) {
                w->addResult(ok);
                w->finish();
            }
        }
        s->running = false;
    }

    std::shared_ptr<State> m_s;
    Notifier m_notifier;
};

class ShoppingList : public CookListModel<ShoppingItem> {
public:
    // Default: Api::saveShopping and the app's toast.
    explicit ShoppingList(Sender send = {}, CookToast toast = defaultCookToast());

    // Appends the trimmed text (twice on the list is fine) and saves; false for blank text.
    bool add(const QString& text);
    void toggle(quint64 key);
    void removeItem(quint64 key);
    // Adds the recipe's ingredient lines that are not on the list yet, saves,
    // and toasts how many; on a failed save they go again.
    QCoro::Task<> addRecipe(Recipe recipe);
};

class FridgeList : public CookListModel<FridgeItem> {
public:
    // Default: Api::saveFridge and the app's toast.
    explicit FridgeList(Sender send = {}, CookToast toast = defaultCookToast());

    void add(const FridgeItem& item);
    // Replaces the tapped row, whatever its id.
    void edit(quint64 key, const FridgeItem& item);
    void removeItem(quint64 key);

    // "我的冰箱 n".
    QString segmentLabel() const;
};

namespace FridgeRules {
// "yyyy-MM-dd" with an unpadded year, as a stored expiry date.
QString today();
// An expiry date before today (text order); today and no date are not expired.
bool expired(const FridgeItem& item, const QString& today);
// "2 袋" and " · 到期 " with the date when there is one.
QString quantityLine(const FridgeItem& item);
}  // namespace FridgeRules
