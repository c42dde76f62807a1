#pragma once
// The lantern riddle dialog (status, the thirty riddle cards with their
// answer fields, the emoji bonus, the board; tabs below 720 px) and the
// once-a-day welcome, with the two entry functions every caller uses.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QWidget>

#include "lantern/lantern_dialog_controller.h"

class QVBoxLayout;
class TovraTextField;
namespace LanternUi {
class LanternRiddleCard;
class LanternRiddleGrid;
class LanternEmojiCard;
}  // namespace LanternUi

class LanternDialog : public QWidget {
    Q_OBJECT
public:
    explicit LanternDialog(QWidget* parent = nullptr);
    LanternDialogController* controller() const { return m_controller; }
    // The answer field of a built-in riddle id, and the emoji field.
    TovraTextField* answerField(qint64 id) const;
    TovraTextField* emojiField() const;
    // The layout the dialog uses at a window width: tabs below 720.
    static bool narrowAt(int windowWidth) { return windowWidth < 720; }
    static int maxWidthAt(int windowWidth) { return narrowAt(windowWidth) ? 460 : 1000; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> login();
    int windowWidth() const;

    LanternDialogController* m_controller;
    QVBoxLayout* m_column;
    QWidget* m_status = nullptr;
    QWidget* m_tabs = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_errorRow = nullptr;
    class TovraLabel* m_errorText = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_guess = nullptr;
    QWidget* m_boardHost = nullptr;
    QWidget* m_board = nullptr;
    QWidget* m_filters = nullptr;
    LanternUi::LanternRiddleGrid* m_grid = nullptr;
    QWidget* m_gridEmpty = nullptr;
    LanternUi::LanternEmojiCard* m_emoji = nullptr;
    QHash<qint64, LanternUi::LanternRiddleCard*> m_cards;
    bool m_narrow = true;
};

class LanternWelcome : public QWidget {
    Q_OBJECT
public:
    explicit LanternWelcome(LanternWindow window, QWidget* parent = nullptr);
};

// From the entries: the welcome first when it was not seen today (inside
// the window), then the riddle dialog.
QCoro::Task<> showLanternSheet(QWidget* context);
// From the home page once after its first frame: only inside the window and
// only once a UTC+8 day.
QCoro::Task<> showLanternWelcomeIfNeeded(QWidget* context);
// Makes the lantern entries (home, search) open these.
void installLanternSheet();
