#pragma once
// "/play": the play-challenge draw. A column at most 560 wide: title, the
// result card (a picture of it is what "分享截图" saves), the draw button with
// its countdown, the share and refresh buttons, the shared list "大家的抽签"
// and the footer; a round back button floats at the top left. The rules sit
// in PlayDrawController.

#include <QWidget>
#include <optional>

#include "games/play_draw.h"
#include "widgets/pressable.h"

class MotionValue;
class QScrollArea;
class TovraButton;
class TovraCard;
class TovraLabel;
class TovraSpinner;
class TovraGlassIconButton;

// The result text, cross-fading over 180 ms when it changes.
class PlayResultView : public QWidget {
    Q_OBJECT
public:
    explicit PlayResultView(QWidget* parent = nullptr);
    void setResult(const QString& text, bool drawing);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {400, 132}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text, m_old;
    bool m_drawing = false, m_oldDrawing = false;
    MotionValue* m_fade;
};

// A 48-px glass pill with a stroke icon and a label.
class PlayGhostButton : public Pressable {
    Q_OBJECT
public:
    PlayGhostButton(const QString& label, const QString& icon, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return 24; }

private:
    QString m_label, m_icon;
};

// The card body of "大家的抽签": the header with its ring or refresh icon,
// then the rows, the empty state or the error texts.
class PlayCommunityPanel : public QWidget {
    Q_OBJECT
public:
    explicit PlayCommunityPanel(PlayDrawController& controller, QWidget* parent = nullptr);
    void sync();
    // What the body shows: rows, "loading", "empty" or "error".
    QString bodyState() const;
    // The rows' texts as shown: "你" or the name, the time, the rule.
    QStringList rowTexts() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {480, heightForWidth(480)}; }
    Pressable* refreshIcon() const { return m_refresh; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    double rowHeight(const PlayRecord& r, double width) const;
    PlayDrawController& m_controller;
    Pressable* m_refresh;
    TovraSpinner* m_spinner;
    QWidget* m_empty = nullptr;
};

class PlayPage : public QWidget {
    Q_OBJECT
public:
    explicit PlayPage(QWidget* parent = nullptr);
    // Tests: the spin's seed.
    PlayPage(std::optional<std::uint64_t> seed, QWidget* parent = nullptr);
    ~PlayPage() override;

    PlayDrawController& controller() const { return *m_controller; }
    TovraButton* drawButton() const { return m_draw; }
    PlayGhostButton* shareButton() const { return m_share; }
    PlayGhostButton* refreshButton() const { return m_refresh; }
    PlayResultView* resultView() const { return m_resultView; }
    TovraCard* resultCard() const { return m_resultCard; }
    PlayCommunityPanel* community() const { return m_community; }
    TovraLabel* cooldownLine() const { return m_cooldown; }
    // The "分享截图" path: the card as a PNG at pixel ratio 2.5, handed to the
    // share sheet (the save dialog on the desktop).
    QCoro::Task<void> shareShot();
    // The PNG of the result card (tests).
    QByteArray resultPng() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();
    PlayDrawController* m_controller;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    TovraCard* m_resultCard = nullptr;
    PlayResultView* m_resultView = nullptr;
    TovraButton* m_draw = nullptr;
    PlayGhostButton* m_share = nullptr;
    PlayGhostButton* m_refresh = nullptr;
    TovraLabel* m_cooldown = nullptr;
    PlayCommunityPanel* m_community = nullptr;
    TovraGlassIconButton* m_back = nullptr;
    bool m_opened = false;
};
