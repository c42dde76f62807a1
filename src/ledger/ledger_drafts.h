#pragma once
// The receipt path without a window: the draft list the user confirms
// (selection, edits, total, booking the confirmed drafts as "scan" entries)
// and the scan itself (pick, re-compress, read by the assistant, hand the
// drafts to the sheet), one scan at a time.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "ledger/ledger_ai.h"

struct LedgerDraftEdit {
    LedgerDraft draft;
    QString amount;  // as typed
    QString note;
    bool selected = true;
};

class LedgerDraftList : public QObject {
    Q_OBJECT
public:
    explicit LedgerDraftList(const QList<LedgerDraft>& drafts, LedgerSource source = LedgerSource::scan, QObject* parent = nullptr);

    const QList<LedgerDraftEdit>& edits() const { return m_edits; }
    int size() const { return int(m_edits.size()); }
    int selectedCount() const;
    // The selected amounts as typed; unreadable ones count 0.
    qint64 total() const;

    QString headerLine() const;    // "识别到 3 笔，确认前都可以修改"
    QString selectLabel() const;   // "已选 2 笔"
    QString confirmLabel() const;  // "确认入账 2 笔" / "请选择账单"
    bool canConfirm() const { return selectedCount() > 0; }
    // The category the draft shows as chosen (unknown ids give the catch-all).
    QString shownCategoryId(int i) const;
    // Low confidence: "待确认".
    bool needsCheck(int i) const;

    void toggle(int i);
    // All selected → none; otherwise all.
    void toggleAll();
    // The kind's first category, always (also for the kind it has).
    void switchKind(int i, LedgerKind kind);
    void selectCategory(int i, const QString& id);
    void setAt(int i, const QDateTime& at);
    void setAmount(int i, const QString& t) { m_edits[i].amount = t; emit changed(); }
    void setNote(int i, const QString& t) { m_edits[i].note = t; }

    // Books the selected drafts with an amount; their number, or nullopt
    // with the toast text when none could be booked.
    std::optional<int> confirm(QString* toast);

signals:
    void changed();

private:
    static qint64 amountOf(const QString& text);
    QList<LedgerDraftEdit> m_edits;
    LedgerSource m_source;
};

class LedgerScanner : public QObject {
    Q_OBJECT
public:
    // Shows the drafts for confirmation; the number of entries booked.
    using DraftSheet = std::function<QCoro::Task<int>(QList<LedgerDraft>)>;
    using OnScreen = std::function<bool()>;

    explicit LedgerScanner(QObject* parent = nullptr);
    void setDraftSheet(DraftSheet sheet) { m_sheet = std::move(sheet); }
    void setOnScreen(OnScreen f) { m_onScreen = std::move(f); }
    bool scanning() const { return m_scanning; }

    // Picks a picture (the camera flag changes nothing on the desktop) and
    // scans it.
    QCoro::Task<> scan(bool camera);
    QCoro::Task<> scanBytes(QByteArray bytes);
    // One queued error and, when idle, one queued picture of the intake.
    void consumeIntake();

    static constexpr int kPickSide = 1800, kPickQuality = 92;
    static constexpr int kSide = 1400, kQuality = 84, kLimit = 430080;

signals:
    void changed();
    void toast(const QString& text);
    // Entries were booked from a scan (the saved banner goes away).
    void booked(int count);

private:
    bool onScreen() const { return !m_onScreen || m_onScreen(); }
    DraftSheet m_sheet;
    OnScreen m_onScreen;
    bool m_scanning = false;
};
