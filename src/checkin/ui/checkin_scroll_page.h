#pragma once
// "我的长卷": the check-in days gathered into volumes of seven, one volume at
// a time (its card, its seven day slots, the volume steps, the sync strip and
// the poster's buttons), and the sheet that says a volume is complete.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "checkin/checkin_models.h"

class QScrollArea;
class QVBoxLayout;
class TovraButton;
class TovraGlassIconButton;
class TovraLabel;

namespace CheckinScrollUi {
class VolumeCard;
class SyncStrip;
}  // namespace CheckinScrollUi

class CheckinScrollPage : public QWidget {
    Q_OBJECT
public:
    explicit CheckinScrollPage(std::optional<int> volume = std::nullopt, QWidget* parent = nullptr);
    ~CheckinScrollPage() override;

    // The volume on show, clamped to the volumes there are.
    CheckinVolume volume() const;
    std::optional<int> requestedVolume() const { return m_requested; }
    // Steps by `delta` volumes when that stays inside the volumes there are.
    void go(int delta);
    // The reflection sheet of that day; a toast when it was saved.
    QCoro::Task<> openEntry(CheckinDayEntry entry);
    // The seven day slots as they stand (tests find a day's slot here).
    const QList<QWidget*>& daySlots() const { return m_slots; }
    TovraButton* previousButton() const { return m_prev; }
    TovraButton* nextButton() const { return m_next; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void rebuild();
    void relayout();
    void back();
    void openPoster();
    QCoro::Task<> maybePromptGuestMerge();

    std::optional<int> m_requested;
    bool m_guestMergeAsked = false;
    bool m_started = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QVBoxLayout* m_slotColumn = nullptr;
    TovraGlassIconButton* m_backButton = nullptr;
    TovraButton* m_posterButton = nullptr;
    CheckinScrollUi::VolumeCard* m_card = nullptr;
    CheckinScrollUi::SyncStrip* m_strip = nullptr;
    QList<QWidget*> m_slots;
    TovraButton* m_prev = nullptr;
    TovraButton* m_next = nullptr;
    TovraLabel* m_navLabel = nullptr;
    QWidget* m_posterRow = nullptr;
};

// Pushes "/checkin/scroll" on the context's navigator, on that volume (the
// latest when none).
void openCheckinScroll(const QWidget* context, std::optional<int> volume = std::nullopt);

// "第 N 卷已经集齐": open the volume, save its poster, or look at the next one.
// Completes when the sheet closes.
QCoro::Task<> showCheckinVolumeDone(const QWidget* context, int number);
