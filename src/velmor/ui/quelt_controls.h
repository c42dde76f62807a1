#pragma once
// The small views every page of the mixer shares: its colours, the glass
// pill button (plain, tinted, selected), the icon tile, the tag, the header
// clock, the pomodoro chip, the play button, the deferred part below the
// fold and the frame of its bottom sheets.

#include <QDateTime>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "theme/tokens.h"
#include "toolkit/notifier.h"
#include "widgets/pressable.h"

class MotionValue;
class QTimer;
class QVBoxLayout;
class TovraLabel;

namespace QueltLook {
// The accent of the mixer: the colour set's accent in the dark theme, its
// second accent in the light one.
QColor accent(const TovraColors& c);
QColor soft(const TovraColors& c);
QColor accent(const QWidget* w);
}  // namespace QueltLook

// Stroke glyphs (path elements on a 24-unit grid) of the mixer's screens.
namespace QueltIcons {
QString back();
QString breathe();
QString timer();
QString play();
QString pause();
QString stop();
QString bookmark();
QString bookmarkAdd();
QString add();
QString close();
QString chevron();
QString headphones();
QString volume();
QString grid();
QString wave();
QString tune();
QString lotus();
QString leaf();
QString info();
QString search();
QString upload();
QString check();
QString checkCircle();
QString sort();
QString more();
QString arrowRight();
QString sceneIcon(const QString& name);
}  // namespace QueltIcons

struct QueltPillLook {
    QMargins padding{16, 12, 16, 12};
    double iconSize = 18;
    double textSize = 15;
    int weight = 400;
    // The label and icon colour; ink unless given.
    std::function<QColor(const TovraColors&)> color = {};
    std::function<QColor(const TovraColors&)> tint = {};  // none: no tint
    double tintAlpha = 0.1;
    bool expand = false;
    bool center = true;
    double radius = 999;
    // Drawn on glass; without it only the content (a tap area).
    bool glass = true;
};

// A pill of glass holding an optional icon and a label: the mixer's one
// button. Without a handler (setActive(false)) it is drawn at 45 %.
class QueltPill : public Pressable {
    Q_OBJECT
public:
    using Look = QueltPillLook;
    QueltPill(const QString& label, const QString& icon = {}, Look look = {}, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setIcon(const QString& icon);
    void setLook(const Look& look);
    // A choice button's selected state (announced and tinted).
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override { return isActive() ? 1.0 : 0.45; }
    double surfaceRadius() const override { return std::min<double>(m_look.radius, height() / 2.0); }
    bool event(QEvent* e) override;

private:
    QString m_label;
    QString m_icon;
    Look m_look;
    bool m_selected = false;
};

// A choice button: accent and bold when selected, tinted at 10 %.
QueltPill* queltSelectButton(const QString& label, bool selected, std::function<void()> onTap,
                             std::optional<QColor> selectedColor = std::nullopt);
// Gives a choice button the look of its selected state.
void queltSetSelected(QueltPill* button, bool selected, std::optional<QColor> selectedColor = std::nullopt);

// A rounded glass tile with an icon in a colour.
class QueltTile : public QWidget {
    Q_OBJECT
public:
    QueltTile(const QString& icon, std::function<QColor(const TovraColors&)> color, int size = 40,
              double radius = 12, QWidget* parent = nullptr);
    void setIcon(const QString& icon, std::function<QColor(const TovraColors&)> color);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_icon;
    std::function<QColor(const TovraColors&)> m_color;
    double m_radius;
};

// A small glass chip: icon, 5 px, text (12, soft ink unless coloured).
QWidget* queltTag(const QString& text, const QString& icon, std::function<QColor(const TovraColors&)> iconColor = {});

// The header clock: the time aligned to the second, measured on the widest
// digits, and unless compact a date line above it.
class QueltTopClock : public QWidget {
    Q_OBJECT
public:
    explicit QueltTopClock(bool compact, QWidget* parent = nullptr);
    ~QueltTopClock() override;
    bool isCompact() const { return m_compact; }
    QDateTime shownTime() const { return m_now; }
    QTimer* timer() const { return m_timer; }
    // The timer's firing: take the time, repaint, arm again (tests call it).
    void tick();
    int contentWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* e) override;

private:
    void schedule();
    bool m_compact;
    QDateTime m_now;
    QTimer* m_timer = nullptr;
    MotionValue* m_hover = nullptr;
};

// The pomodoro chip: a glass pill with the remaining time while a phase is
// active, else nothing (zero size).
class QueltPomoTicker : public QWidget {
    Q_OBJECT
public:
    QueltPomoTicker(bool compact, std::function<void()> onTap, QWidget* parent = nullptr);
    bool isShowingChip() const { return m_active; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void sync();
    bool m_compact;
    bool m_active = false;
    bool m_running = false;
    QString m_shown;
    std::function<void()> m_onTap;
    MotionValue* m_show = nullptr;
};

// The play/pause pill of the mixer.
class QueltPlayButton : public Pressable {
    Q_OBJECT
public:
    explicit QueltPlayButton(int height, QWidget* parent = nullptr);
    void sync();
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceOpacity() const override { return isActive() ? 1.0 : 0.45; }
    double surfaceRadius() const override { return height() / 2.0; }
    bool event(QEvent* e) override;

private:
    int m_height;
    int m_state = -1;
    MotionValue* m_spin = nullptr;
};

// A part of a page built only once the shared scroll offset reaches the
// threshold or the part comes into view; until then an empty box of the
// placeholder height.
class QueltLazyBelowFold : public QWidget {
    Q_OBJECT
public:
    QueltLazyBelowFold(ValueNotifier<double>* scroll, double threshold, double placeholderHeight,
                       std::function<QWidget*()> builder, QWidget* parent = nullptr);
    bool isBuilt() const { return m_built; }
    void setScroll(ValueNotifier<double>* scroll);
    void setPlaceholderHeight(double h);
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void check();
    void build();
    QPointer<ValueNotifier<double>> m_scroll;
    QMetaObject::Connection m_conn;
    double m_threshold;
    std::function<QWidget*()> m_builder;
    bool m_built = false;
    QWidget* m_child = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// The frame of every sheet of the mixer: handle, title with a close
// button, then the children, on glass with square bottom corners.
QWidget* queltSheet(const QString& title, const QList<QWidget*>& children);
// A label in the mixer's type: size, colour role, weight.
TovraLabel* queltText(const QString& text, double size, std::function<QColor(const TovraColors&)> color = {},
                      int weight = 400, double height = 0);
