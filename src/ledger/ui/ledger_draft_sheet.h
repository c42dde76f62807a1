#pragma once
// The receipt path's views: the scan options sheet (gallery or camera) and
// the draft sheet in which the read drafts are corrected, ticked and booked
// as "scan" entries, over LedgerDraftList.

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

#include "ledger/ledger_drafts.h"

class AccentButton;
class LedgerChip;
class LedgerText;
class Pressable;

// The number of entries booked; 0 at once (nothing shown) for no drafts,
// nullopt when the sheet was closed otherwise.
QCoro::Task<std::optional<int>> showLedgerDraftsSheet(const QWidget* context, QList<LedgerDraft> drafts);
// true: the camera, false: the gallery; nullopt when closed.
QCoro::Task<std::optional<bool>> showLedgerScanOptions(const QWidget* context);

class LedgerDraftCard;

class LedgerDraftSheet : public QWidget {
    Q_OBJECT
public:
    LedgerDraftSheet(const QList<LedgerDraft>& drafts, LedgerSource source, const QString& title, QWidget* parent = nullptr);

    LedgerDraftList& list() { return m_list; }
    QList<LedgerDraftCard*> cards() const { return m_cards; }
    LedgerChip* selectChip() const { return m_selectChip; }
    AccentButton* confirmButton() const { return m_confirm; }
    LedgerText* totalLabel() const { return m_total; }
    void confirm();

signals:
    void booked(int count);

private:
    void refresh();
    LedgerDraftList m_list;
    QList<LedgerDraftCard*> m_cards;
    LedgerChip* m_selectChip = nullptr;
    AccentButton* m_confirm = nullptr;
    LedgerText* m_total = nullptr;
};

class LedgerDraftCard : public QWidget {
    Q_OBJECT
public:
    LedgerDraftCard(LedgerDraftList* list, int index, QWidget* parent = nullptr);
    void sync();
    Pressable* tick() const { return m_tick; }
    class LedgerKindToggle* kindToggle() const { return m_toggle; }
    class LedgerAmountEdit* amountEdit() const { return m_amount; }
    class QLineEdit* noteEdit() const { return m_note; }
    LedgerChip* timeChip() const { return m_time; }
    QList<LedgerChip*> categoryChips() const { return m_chips; }
    LedgerChip* checkChip() const { return m_check; }
    double opacity() const;

private:
    void rebuildChips();
    LedgerDraftList* m_list;
    int m_index;
    Pressable* m_tick = nullptr;
    class LedgerKindToggle* m_toggle = nullptr;
    LedgerChip* m_check = nullptr;
    class LedgerAmountEdit* m_amount = nullptr;
    LedgerChip* m_time = nullptr;
    class QLineEdit* m_note = nullptr;
    QWidget* m_strip = nullptr;
    QList<LedgerChip*> m_chips;
    LedgerKind m_chipKind;
    class MotionValue* m_fade = nullptr;
    class QGraphicsOpacityEffect* m_effect = nullptr;
};
