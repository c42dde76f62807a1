#pragma once
// The ten small controls every ledger screen is built from. Each paints from
// the palette at paint time (so light, dark and the colour skin follow live)
// and hands every tap to its owner through a signal or callback.

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "ledger/ledger_models.h"
#include "ledger/ui/ledger_look.h"
#include "theme/text_style.h"
#include "widgets/pressable.h"

class MotionValue;
class TovraGlassIconButton;
struct TovraColors;

// A colour by palette role, read at paint time so it follows theme changes.
using LedgerRole = std::function<QColor(const TovraColors&)>;

// A stroke icon in a palette role.
class LedgerGlyph : public QWidget {
    Q_OBJECT
public:
    LedgerGlyph(const QString& svg, double size, LedgerRole role, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(int(m_size), int(m_size)); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_svg;
    double m_size;
    LedgerRole m_role;
};

// A plain-text label painted in a ledger text style, re-styled on every
// palette change; one line with an ellipsis unless maxLines says otherwise.
class LedgerText : public QLabel {
    Q_OBJECT
public:
    using StyleFn = std::function<TovraTextStyle(const QWidget*)>;
    LedgerText(const QString& text, StyleFn style, QWidget* parent = nullptr);
    void setStyleFn(StyleFn style);
    void setMaxLines(int n);
    void setTextAlignment(Qt::Alignment a);
    TovraTextStyle textStyle() const { return m_style(this); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    StyleFn m_style;
    int m_maxLines = 1;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
};

// Paints a category tile (used by the tile control and by rows that draw
// their tile themselves).
void paintLedgerIconTile(QPainter& p, const QRectF& r, const QWidget* w, const QString& icon, const QColor& color,
                         bool selected, bool tinted);

class LedgerIconTile : public Pressable {
    Q_OBJECT
public:
    LedgerIconTile(const QString& icon, const QColor& color, double size, bool selected = false, bool tinted = false,
                   QWidget* parent = nullptr);
    void setSelected(bool on);
    void setColor(const QColor& c);
    void setIcon(const QString& key);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return QSize(int(m_size), int(m_size)); }
    // Taps are reported only when on.
    void setTappable(bool on) { setActive(on); }
    // The colour by role instead of a fixed one.
    void setColorRole(LedgerRole role);

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_icon;
    QColor m_color;
    LedgerRole m_role;
    double m_size;
    bool m_selected, m_tinted;
};

class LedgerKindToggle : public QWidget {
    Q_OBJECT
public:
    explicit LedgerKindToggle(LedgerKind kind, bool compact = false, QWidget* parent = nullptr);
    void setKind(LedgerKind kind);
    LedgerKind kind() const { return m_kind; }
    QSize sizeHint() const override;
    class Pressable* segment(LedgerKind k) const;

signals:
    // Also for the side already selected.
    void changed(LedgerKind kind);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    LedgerKind m_kind;
    bool m_compact;
    class LedgerKindSegment* m_expense;
    class LedgerKindSegment* m_income;
};

class LedgerMonthSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit LedgerMonthSwitcher(const QString& month, QWidget* parent = nullptr);
    void setMonth(const QString& month);
    QString month() const { return m_month; }
    bool isCurrent() const;
    Pressable* pill() const;

signals:
    void changed(const QString& month);

private:
    QString m_month;
    TovraGlassIconButton* m_prev;
    TovraGlassIconButton* m_next;
    class LedgerMonthPill* m_pill;
};

class LedgerProgress : public QWidget {
    Q_OBJECT
public:
    LedgerProgress(double value, std::optional<QColor> color, std::optional<QColor> endColor, double height = 5,
                   bool over = false, QWidget* parent = nullptr);
    void setValue(double v, bool over = false);
    double fillFraction() const;
    QSize sizeHint() const override { return QSize(120, int(m_height)); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    double m_value;
    std::optional<QColor> m_color, m_endColor;
    double m_height;
    bool m_over;
};

class LedgerStat : public QWidget {
    Q_OBJECT
public:
    LedgerStat(const QString& label, const QString& value, const QString& note, std::optional<QColor> color,
               QWidget* parent = nullptr);
    void setValue(const QString& value, const QString& note = {});
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_label, m_value, m_note;
    std::optional<QColor> m_color;
};

class LedgerSectionTitle : public QWidget {
    Q_OBJECT
public:
    LedgerSectionTitle(const QString& title, const QString& subtitle = {}, QWidget* trailing = nullptr,
                       QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    LedgerText* titleLabel() const { return m_title; }
    LedgerText* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LedgerText* m_title;
    LedgerText* m_subtitle;
};

class LedgerEntryRow : public Pressable {
    Q_OBJECT
public:
    LedgerEntryRow(const LedgerEntry& entry, const LedgerCategory& category, QWidget* parent = nullptr);
    QString titleText() const;
    QString metaText() const;
    QString amountText() const;
    QColor amountColor() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    LedgerEntry m_entry;
    LedgerCategory m_category;
};

class LedgerEmptyState : public QWidget {
    Q_OBJECT
public:
    LedgerEmptyState(const QString& title, const QString& message, const QString& actionLabel, QWidget* parent = nullptr);
    Pressable* actionButton() const { return m_action; }

signals:
    void action();

private:
    Pressable* m_action;
};

class LedgerCategoryCell : public Pressable {
    Q_OBJECT
public:
    LedgerCategoryCell(const LedgerCategory& category, bool selected, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    const LedgerCategory& category() const { return m_category; }
    static constexpr int kHeight = 34 + 5 + 20 + 18;

protected:
    void paintContent(QPainter& p) override;

private:
    LedgerCategory m_category;
    bool m_selected;
    MotionValue* m_sel;
};

class LedgerCategoryPicker : public QWidget {
    Q_OBJECT
public:
    LedgerCategoryPicker(const QList<LedgerCategory>& categories, const QString& selectedId, bool compact = false,
                         QWidget* parent = nullptr);
    void setCategories(const QList<LedgerCategory>& categories, const QString& selectedId);
    int columns() const;
    QList<LedgerCategoryCell*> cells() const { return m_cells; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

signals:
    void selected(const LedgerCategory& category);

protected:
    void resizeEvent(QResizeEvent*) override;
    // Arrow keys move the focus between cells.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void relayout();
    QList<LedgerCategoryCell*> m_cells;
    bool m_compact;
};

class LedgerChip : public Pressable {
    Q_OBJECT
public:
    // Without a tap handler the chip is a plain label.
    LedgerChip(const QString& label, std::optional<QColor> color = std::nullopt, const QString& icon = {},
               bool tappable = false, bool filled = false, QWidget* parent = nullptr);
    void setColorRole(LedgerRole role);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    void setFilled(bool on);
    bool isFilled() const { return m_filled; }
    QColor chipColor() const;
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_label;
    std::optional<QColor> m_color;
    LedgerRole m_role;
    QString m_icon;
    bool m_filled;
};

// Children in rows, left to right, wrapping at the width; sizes from their
// size hints.
class LedgerWrap : public QWidget {
    Q_OBJECT
public:
    LedgerWrap(int hSpacing, int vSpacing, QWidget* parent = nullptr);
    void addItem(QWidget* w);
    void clearItems();
    QList<QWidget*> items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(width() > 0 ? width() : 320)); }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int place(int width, bool apply) const;
    QList<QWidget*> m_items;
    int m_h, m_v;
};

// The pill at the top of a sheet (44 by 4).
class LedgerDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit LedgerDragHandle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

// A bare one-line money field in hand-written bold figures; its colours
// follow the palette. It takes any text: the form reads it when saving.
class LedgerAmountEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LedgerAmountEdit(double size, QWidget* parent = nullptr);
    // Painted right before the text (or the hint), also when the text is
    // right-aligned.
    void setPrefix(const QString& prefix);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void restyle();
    double m_size;
    QString m_prefix;
};
