#pragma once
// The ring-wave board: every screen of the game as a layer of one box over
// the pond (backdrop and pond with its drag surface, shades, HUD, hint and
// tutorial, bottom bar with the knock button, intro banner, title, end card,
// toast, level select). The layers read the page controller and forward
// input to it; they keep no state of their own beyond their fades.

#include <QPointer>
#include <QWidget>

class RingKnockButton;
class RingShake;
class QScrollArea;

namespace ridezidaru {
class RidezidaruController;
}

class RidezidaruBoard : public QWidget {
    Q_OBJECT
public:
    explicit RidezidaruBoard(ridezidaru::RidezidaruController& controller, QWidget* parent = nullptr);
    ~RidezidaruBoard() override;

    // scale = clamp(W / 362, 0.66, 1.12); knock diameter clamp(84 s, 72, 84).
    static double uiScale(double width);
    static double knockDiameter(double scale);
    // The title drops its tagline, progress and instructions on small boards.
    static bool compactTitle(QSize board);
    double scale() const { return uiScale(width()); }

    ridezidaru::RidezidaruController& controller() const { return m_c; }

    class Layer;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();
    void onFrame();
    void relayout();
    void syncEnd();
    void syncSelect();

    ridezidaru::RidezidaruController& m_c;
    class PondLayer* m_pond = nullptr;
    class HudLayer* m_hud = nullptr;
    class HintLayer* m_hint = nullptr;
    class BottomLayer* m_bottom = nullptr;
    class IntroLayer* m_intro = nullptr;
    class TitleLayer* m_title = nullptr;
    class ToastLayer* m_toast = nullptr;
    QPointer<QWidget> m_end;
    QPointer<QWidget> m_select;
    QPointer<QScrollArea> m_selectScroll;
};
