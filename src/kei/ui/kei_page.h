#pragma once
// The relationship test page ("/kei"): the intro with the test card and the
// history, the quiz one item at a time on seven round buttons, and the
// report with its hero, summary strip, three cross-fading tabs, AI reading,
// share card and export. The rules sit in KeiPageController; this page shows
// them and forwards input.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "kei/kei_page_controller.h"
#include "widgets/pressable.h"

class MotionValue;
class TovraButton;
class TovraCrossFade;
class TovraLabel;
class TovraProgressBar;
class TovraSegmentedControl;
class KeiShareCard;
namespace MbtiUi {
class MbtiFrame;
}

// One point of the scale: a round button with its digit (v + 4).
class KeiOptionButton : public Pressable {
    Q_OBJECT
public:
    explicit KeiOptionButton(int value, QWidget* parent = nullptr);
    int value() const { return m_value; }
    void setSelected(bool on, bool animate = true);
    bool isSelected() const { return m_selected; }
    // 0 unselected … 1 selected, moving over 140 ms.
    double selectedness() const;

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return width() / 2.0; }
    bool event(QEvent* e) override;

private:
    int m_value;
    bool m_selected = false;
    MotionValue* m_look;
};

// Seven buttons for −3 … +3 spread with equal space; left and right move between them.
class KeiOptionRow : public QWidget {
    Q_OBJECT
public:
    explicit KeiOptionRow(QWidget* parent = nullptr);
    void setAnswer(std::optional<int> v, bool animate = true);
    const QList<KeiOptionButton*>& buttons() const { return m_buttons; }
    KeiOptionButton* button(int v) const { return m_buttons.value(v + 3); }
    double diameter() const;
    QSize sizeHint() const override { return QSize(7 * 46 + 48, 46); }
    QSize minimumSizeHint() const override { return QSize(7 * 30, 46); }

signals:
    void picked(int v);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QList<KeiOptionButton*> m_buttons;
};

class KeiPage : public QWidget {
    Q_OBJECT
public:
    // A page that loads its own bank; the tests hand theirs to the controller.
    explicit KeiPage(bool loadContent = true, QWidget* parent = nullptr);
    KeiPageController* controller() const { return m_controller; }
    MbtiUi::MbtiFrame* frame() const { return m_frame; }
    KeiShareCard* shareCard() const;
    TovraCrossFade* itemFade() const;
    TovraCrossFade* paneFade() const;

    QCoro::Task<> shareResult();
    // The quiz's close button: asks before answers are dropped.
    QCoro::Task<> confirmQuit();

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void styleTabs();
    void rebuild();
    void buildIntro();
    void buildQuiz();
    void buildResult();
    QWidget* buildItemCard();
    QWidget* buildPane(int tab);
    QWidget* buildProfilePane();
    QWidget* buildMetricsPane();
    QWidget* buildDynamicsPane();
    QWidget* buildAiCard();
    void fillAiCard();
    void refreshQuiz();
    void refreshItem();
    void refreshResultState();
    void switchPane();
    void close();

    KeiPageController* m_controller;
    MbtiUi::MbtiFrame* m_frame;
    // Quiz views kept across answers.
    QPointer<TovraLabel> m_counter;
    QPointer<TovraProgressBar> m_progress;
    QPointer<TovraCrossFade> m_itemFade;
    QPointer<KeiOptionRow> m_options;
    QPointer<TovraButton> m_prev;
    QPointer<TovraLabel> m_status;
    // Result views refreshed in place.
    QPointer<TovraSegmentedControl> m_tabs;
    QPointer<TovraCrossFade> m_paneFade;
    QPointer<QWidget> m_aiHost;
    QPointer<KeiShareCard> m_shareCard;
    QPointer<TovraButton> m_shareButton;
    bool m_guarded = false;
    bool m_rebuilding = false;
};
