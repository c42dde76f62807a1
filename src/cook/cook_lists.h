#pragma once
// The recipe diary's whole-list documents, the shopping list and the fridge.
// Each edit changes the list on screen at once and sends the whole list; the
// back end's answer becomes the list. Saves run one at a time: while one is in
// flight further edits wait and the latest list goes next, and a reply is
// taken whole only when no edit came after its request (else it is merged
// under those edits), so a late answer never puts back an older list. Items keep a local key (a row's identity) across
// answers, so an edit replaces the row that was tapped.
//
// Another device may save the same list meanwhile: a save names the revision
// its list was read at, the back end refuses it when another save came since
// and sends the stored list, and the rows are merged one by one (CookMerge,
// the merge of synced documents) against the list both last agreed on before
// the merged list goes again. Nothing one device added, ticked or removed is
// undone by the other's save.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "cook/cook_merge.h"
#include "services/api.h"
#include "services/models.h"
#include "toolkit/clock.h"
#include "toolkit/notifier.h"

using CookToast = std::function<void(const QString&)>;
// The app's toast (Notifications::toast).
CookToast defaultCookToast();

// A stored list and its revision (none from a back end that keeps none).
template <typename T>
struct CookListSaved {
    QList<T> items;
    std::optional<qint64> at;
};

template <typename T>
class CookListModel {
public:
    // Sends the list, saved over the revision given (none: taken as it is);
    // a refusal because another save came since is an ApiException 409
    // whose body holds the stored list under the list's member and "at".
    using Sender = std::function<QCoro::Task<CookListSaved<T>>(QList<T>, std::optional<qint64>)>;
    struct Entry {
        quint64 key = 0;
        T item;
    };

    CookListModel(QString member, Sender send, QString failureText, CookToast toast)
        : m_s(std::make_shared<State>()) {
        m_s->member = std::move(member);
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

    // A loaded list (or an empty one at sign-out) and its revision; answers
    // to earlier saves no longer apply.
    void reset(const QList<T>& list, std::optional<qint64> at = std::nullopt) {
        m_s->entries.clear();
        for (const T& t : list) m_s->entries.append({m_s->nextKey++, t});
        m_s->base = m_s->entries;
        m_s->baseAt = at;
        m_s->touch();
    }
    // The revision the next save is made over.
    std::optional<qint64> revision() const { return m_s->baseAt; }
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
        // The rows as the back end last stored them, and their revision.
        QList<Entry> base;
        std::optional<qint64> baseAt;
        qint64 editedAt = 0;
        quint64 nextKey = 1;
        quint64 version = 0;  // every local change
        quint64 wanted = 0;   // saves asked for
        quint64 sent = 0;
        bool running = false;
        QList<std::shared_ptr<QPromise<bool>>> waiters;
        QString member;
        Sender send;
        QString failureText;
        CookToast toast;
        Notifier* notifier = nullptr;

        QList<T> items() const { return itemsOf(entries); }
        static QList<T> itemsOf(const QList<Entry>& rows) {
            QList<T> out;
            out.reserve(rows.size());
            for (const Entry& e : rows) out.append(e.item);
            return out;
        }
        void touch() {
            ++version;
            editedAt = Clock::nowMs();
            if (notifier) notifier->notify();
        }

        // Rows as records of a merge: the row's key is its id there, the
        // stored id (empty before the back end gave one) rides along.
        static QJsonArray recordsOf(const QList<Entry>& rows) {
            QJsonArray out;
            for (const Entry& e : rows) {
                QJsonObject o = e.item.toJson().toJsonValue().toObject();
                o.insert(QStringLiteral("storedId"), o.value(QLatin1String("id")));
                o.insert(QStringLiteral("id"), QString::number(e.key));
                out.append(o);
            }
            return out;
        }
        static QList<Entry> rowsOf(const QJsonArray& records) {
            QList<Entry> out;
            for (const QJsonValue& v : records) {
                QJsonObject o = v.toObject();
                const quint64 key = o.value(QLatin1String("id")).toString().toULongLong();
                o.insert(QStringLiteral("id"), o.value(QLatin1String("storedId")));
                o.remove(QStringLiteral("storedId"));
                out.append({key, T::fromJson(o)});
            }
            return out;
        }
        // Rows made from stored items: a stored id this device knows keeps its row.
        QList<Entry> keyed(const QList<T>& stored) {
            QHash<QString, quint64> known;
            for (const QList<Entry>* rows : {&base, &entries})
                for (const Entry& e : *rows)
                    if (!e.item.id.isEmpty() && !known.contains(e.item.id)) known.insert(e.item.id, e.key);
            QList<Entry> out;
            for (const T& t : stored) out.append({t.id.isEmpty() ? nextKey++ : known.contains(t.id) ? known.take(t.id) : nextKey++, t});
            return out;
        }
        void notifyView() {
            if (notifier) notifier->notify();
        }

        // Another device saved first: its list merged with ours is the list now.
        void takeStored(const QJsonObject& body) {
            const QList<Entry> stored = keyed(listOf<T>(body.value(member)));
            const std::optional<qint64> at = CookMerge::revisionOf(body.value(QLatin1String("at")));
            entries = rowsOf(CookMerge::lists(recordsOf(base), recordsOf(entries), recordsOf(stored), editedAt, at.value_or(0)));
            base = stored;
            baseAt = at;
            notifyView();
        }
        // The back end stored `sent` as `answer`.
        void agree(const QList<Entry>& sent, const CookListSaved<T>& answer, quint64 sentAt) {
            QList<Entry> stored;
            const bool sameRows = answer.items.size() == sent.size();
            for (qsizetype i = 0; i < answer.items.size(); ++i)
                stored.append({sameRows ? sent[i].key : nextKey++, answer.items[i]});
            base = stored;
            baseAt = answer.at;
            // Edits that came after the request stay over it: the later change
            // wins where both touched a row.
            entries = version == sentAt ? stored : rowsOf(CookMerge::lists(recordsOf(sent), recordsOf(entries), recordsOf(stored), 1, 0));
            // Not a local change: the next answer may still apply.
            notifyView();
        }
    };

    static QCoro::Task<> run(std::shared_ptr<State> s) {
        s->running = true;
        while (s->sent < s->wanted) {
            s->sent = s->wanted;
            const auto waiters = std::exchange(s->waiters, {});
            bool ok = false;
            // A refusal brings the stored list; the merged one goes at once, a
            // few times at most when other saves keep coming.
            for (int attempt = 0; attempt < 4 && !ok; ++attempt) {
                const quint64 version = s->version;
                const QList<Entry> sent = s->entries;
                std::optional<QJsonObject> stored;
                try {
                    QCoro::Task<CookListSaved<T>> pending = s->send(s->items(), s->baseAt);
                    const CookListSaved<T> answer = co_await std::move(pending);
                    ok = true;
                    s->agree(sent, answer, version);
                } catch (const ApiException& e) {
                    if (e.status == 409 && e.body && e.body->value(s->member).isArray()) stored = e.body;
                } catch (...) {
                }
                if (!stored) break;
                s->takeStored(*stored);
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
