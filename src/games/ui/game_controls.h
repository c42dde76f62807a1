#pragma once
// The small views every game page shares. All of them take their colours
// from the GameIdentity of the nearest GameIdentityScope (the frame marks
// its subtree) and from the palette at paint time, so light, dark and the
// palette follow live.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "games/game_identity.h"
#include "widgets/glass_surface.h"
#include "widgets/pressable.h"

class AppIcon;
class AppImage;
class MotionValue;
class QLabel;

// ---------------------------------------------------------------- colours and icons

// Text on the game's primary colour.
QColor gameOnPrimaryInk(const GameIdentity& id);
// The game-hued text ink of highlighted figures.
QColor gameHighlightInk(const GameIdentity& id);
// Emphasised figures of an end-of-round message: onDark in the dark theme,
// primaryInk in the light one.
QColor gameEndOverlayInk(const QWidget* context, const GameIdentity& id);

// SVG path elements of the frame's two icons.
QString gameBackArrowIcon();
QString gameTrophyIcon();
// A stroke icon (width 2) of path elements at a size and colour.
AppIcon* gameIcon(const QString& paths, const QColor& color, double size, QWidget* parent = nullptr);

// ---------------------------------------------------------------- HUD statistic

// A statistic of the compact header: a plain value.
struct GameHudStat {
    QString label;
    QString value;
    bool highlight = false;
    bool operator==(const GameHudStat& o) const {
        return label == o.label && value == o.value && highlight == o.highlight;
    }
};

// ---------------------------------------------------------------- action button

struct GameActionButtonArgs {
    QString label;
    std::function<void()> onTap = {};
    QString icon = {};  // SVG path elements; empty for none
    bool primary = false;
    bool enabled = true;
    double height = 44;
    bool expand = false;
};

// A pill in the game's colour (primary) or on the surface; disabled it is
// drawn at 0.34 and takes no taps.
class GameActionButton : public Pressable {
    Q_OBJECT
public:
    explicit GameActionButton(GameActionButtonArgs args, QWidget* parent = nullptr);

    const GameActionButtonArgs& args() const { return m_args; }
    void setArgs(GameActionButtonArgs args);
    QString label() const { return m_args.label; }
    void setLabel(const QString& label);
    void setEnabledButton(bool on);
    bool isEnabledButton() const { return m_args.enabled; }
    void setOnTap(std::function<void()> onTap) { m_args.onTap = std::move(onTap); }
    // Runs the tap as a press would (the frame's header button reuses it).
    void trigger();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void argsChanged();

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return height() / 2.0; }
    double surfaceOpacity() const override { return m_args.enabled ? 1.0 : 0.34; }

private:
    void sync();
    GameActionButtonArgs m_args;
};

// Marks a game's leaderboard action: the frame never shows this wrapper; it
// lifts the wrapped button's tap into its header's trophy button.
class GameRankAction : public QWidget {
    Q_OBJECT
public:
    explicit GameRankAction(GameActionButton* button, QWidget* parent = nullptr);
    GameActionButton* button() const { return m_button; }

private:
    GameActionButton* m_button;
};

// ---------------------------------------------------------------- score pill

class GameScorePill : public QWidget {
    Q_OBJECT
public:
    GameScorePill(const QString& label, const QString& value, bool highlight = false, double minWidth = 62,
                  QWidget* parent = nullptr);

    QString label() const { return m_label; }
    QString value() const { return m_value; }
    bool highlight() const { return m_highlight; }
    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setHighlight(bool on);
    GameHudStat stat() const { return {m_label, m_value, m_highlight}; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // Label, value or highlight changed (the frame's compact header follows).
    void changed();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void changedNow();
    QString m_label, m_value;
    bool m_highlight;
    double m_minWidth;
};

// ---------------------------------------------------------------- segmented tabs

struct GameSegItem {
    QVariant value;
    QString label;
};

// A row of pill tabs; the selected one is filled with the game's colour. The
// control keeps no selection of its own: a tap (any tab, the selected one
// too) calls onSelect, and the page sets the new selection.
class GameSegTabs : public QWidget {
    Q_OBJECT
public:
    GameSegTabs(QList<GameSegItem> items, QVariant selected, std::function<void(const QVariant&)> onSelect,
                bool compact = false, QWidget* parent = nullptr);
    void setSelected(const QVariant& v);
    QVariant selected() const { return m_selected; }
    void setItems(QList<GameSegItem> items);
    // The tab of item i (tests).
    Pressable* tabAt(int i) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void rebuild();
    void place();
    QList<GameSegItem> m_items;
    QVariant m_selected;
    std::function<void(const QVariant&)> m_onSelect;
    bool m_compact;
    QList<Pressable*> m_tabs;
};

// ---------------------------------------------------------------- hover

// Lifts and scales its child while the pointer is over it (150 ms,
// ease-out cubic); shows the click cursor.
class GameHover : public QWidget {
    Q_OBJECT
public:
    explicit GameHover(QWidget* child, double scale = 1.02, double lift = 1.5, QWidget* parent = nullptr);
    bool hovered() const { return m_hovered; }
    QWidget* child() const { return m_child; }

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void apply();
    QWidget* m_child;
    double m_scale, m_lift;
    bool m_hovered = false;
    MotionValue* m_value;
};

// ---------------------------------------------------------------- hint pill

class GameHintPill : public TovraSurface {
    Q_OBJECT
public:
    GameHintPill(const QString& text, bool active = false, Qt::TextElideMode overflow = Qt::ElideRight,
                 QWidget* parent = nullptr);
    // An identity of its own instead of the scope's.
    void setIdentity(const GameIdentity* id);
    void setText(const QString& text);
    void setActive(bool on);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return height() / 2.0; }

private:
    const GameIdentity& identity() const;
    const GameIdentity* m_identity = nullptr;
    QString m_text;
    bool m_active;
    Qt::TextElideMode m_overflow;
};

// ---------------------------------------------------------------- end overlay

// One run of the end-of-round message.
struct GameTextSpan {
    QString text;
    std::optional<QColor> color = std::nullopt;
    int weight = 400;
};

// The title of an end panel: 22 px in the ink colour, 10 px above the message.
struct GameEndTitleLook {
    double size = 22;
    std::optional<QColor> color = std::nullopt;
    int gap = 10;
};

// A second button beside "再来一局" (the tile-stack game's revive).
struct GameEndAction {
    QString label;
    std::function<void()> onTap;
};

// The glass card of a finished round: title, message and "再来一局" (and
// a second action 10 px after it when given), centred in whatever room it
// is given.
class GameEndOverlay : public TovraGlassPanel {
    Q_OBJECT
public:
    GameEndOverlay(const QString& title, QList<GameTextSpan> message, std::function<void()> onRestart,
                   QWidget* parent = nullptr, GameEndTitleLook look = {},
                   std::optional<GameEndAction> second = std::nullopt);
    GameActionButton* restartButton() const { return m_restart; }
    GameActionButton* secondButton() const { return m_second; }
    QString titleText() const { return m_title; }
    QString messageText() const;

private:
    GameActionButton* m_restart;
    GameActionButton* m_second = nullptr;
    QString m_title;
    QList<GameTextSpan> m_message;
};

// ---------------------------------------------------------------- count badge

// A count in a small disc of the game's deep colour, ringed in the surface
// colour; faded to 0.4 while the control it counts for is disabled.
class GameCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit GameCountBadge(int count = 0, QWidget* parent = nullptr);
    void setCount(int count);
    void setActive(bool on);
    int count() const { return m_count; }
    bool isActive() const { return m_active; }
    double opacity() const { return m_active ? 1.0 : 0.4; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count;
    bool m_active = true;
};

// ---------------------------------------------------------------- round icon button

// A round glass button tinted with the game's colour, an icon in its middle.
class GameRoundIconButton : public Pressable {
    Q_OBJECT
public:
    GameRoundIconButton(const QString& iconPaths, double iconSize, const QString& accessibleLabel, double diameter,
                        QWidget* parent = nullptr);
    void setIcon(const QString& paths) {
        m_icon = paths;
        update();
    }
    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return QSize(int(m_diameter), int(m_diameter)); }

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return m_diameter / 2.0; }

private:
    QString m_icon;
    double m_iconSize;
    double m_diameter;
};

// ---------------------------------------------------------------- Me button

// The player's disc: the avatar of a signed-in user, else the last character
// of the display name ("游" without one), on the game's colour. A tap opens
// the guest identity dialog (or the account panel when signed in).
class GameMeButton : public Pressable {
    Q_OBJECT
public:
    explicit GameMeButton(QWidget* parent = nullptr);
    QString initial() const;
    QString avatarUrl() const;
    QSize sizeHint() const override { return QSize(38, 38); }

protected:
    void paintContent(QPainter& p) override;

private:
    void sync();
    AppImage* m_avatar;
};

// ---------------------------------------------------------------- compact HUD

// Statistics side by side, divided by thin rules (the compact header).
class GameCompactHudCluster : public QWidget {
    Q_OBJECT
public:
    explicit GameCompactHudCluster(QList<GameHudStat> stats = {}, QWidget* parent = nullptr);
    void setStats(QList<GameHudStat> stats);
    const QList<GameHudStat>& stats() const { return m_stats; }
    // Natural width of a list: each stat's wider text plus 21 px between.
    static double widthOf(const QList<GameHudStat>& stats);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<GameHudStat> m_stats;
};

// Statistics as one wrapping line of "label value" (under the title).
class GameCompactHudLine : public QWidget {
    Q_OBJECT
public:
    explicit GameCompactHudLine(QList<GameHudStat> stats = {}, QWidget* parent = nullptr);
    void setStats(QList<GameHudStat> stats);
    const QList<GameHudStat>& stats() const { return m_stats; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The rectangles of each stat at a width; returns the height.
    int place(double width, QList<QRectF>* rects) const;
    QList<GameHudStat> m_stats;
};

// The frame's title: a glowing disc in the game's colour and the title.
class GameTitleRow : public QWidget {
    Q_OBJECT
public:
    GameTitleRow(const QString& title, double size = 16, Qt::Alignment align = Qt::AlignLeft,
                 QWidget* parent = nullptr);
    void setTitle(const QString& title, double size);
    void setAlignment(Qt::Alignment a);
    QString title() const { return m_title; }
    // The disc, its gap and the title at its natural width.
    double naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
    double m_size;
    Qt::Alignment m_align;
};

// ---------------------------------------------------------------- GameHead

// The header bar of the web-view games: back button, the brand in the
// middle, the Me button at the right.
class GameHead : public QWidget {
    Q_OBJECT
public:
    explicit GameHead(std::function<void()> onBack, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* m_back = nullptr;
    QWidget* m_brand = nullptr;
    GameMeButton* m_me = nullptr;
};
