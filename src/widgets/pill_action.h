#pragma once
// TovraPillAction: an icon and a short label as one tap target (a post's
// like and comment actions, an inbox button). Inactive it is the bare icon
// and label in ink2; active it sits on a pill tinted with its colour, icon
// and label in that colour. An optional round badge after the label shows
// a count in the ink colour. TovraSheetHandle: the grip at a sheet's top.

#include <QColor>
#include <QString>
#include <optional>

#include "widgets/pressable.h"

class TovraPillAction : public Pressable {
    Q_OBJECT
public:
    TovraPillAction(const QString& icon, const QString& label, QWidget* parent = nullptr);
    void setIcon(const QString& svg);
    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // The colour of the active look (stamp unless given).
    void setActiveColor(std::optional<QColor> c);
    void setOn(bool on);
    bool isOn() const { return m_on; }
    // A glass-like filled pill at rest (a header button) instead of bare.
    void setFilled(bool on);
    // The badge's text; empty for none.
    void setBadge(const QString& text, int width = 16);
    QString badge() const { return m_badge; }
    // 40 px high with larger icon and label, or compact.
    void setLarge(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return height() / 2.0; }
    bool event(QEvent* e) override;

private:
    void sync();
    QString m_icon, m_label, m_badge;
    std::optional<QColor> m_color;
    bool m_on = false;
    bool m_filled = false;
    bool m_large = false;
    int m_badgeWidth = 16;
};

class TovraSheetHandle : public QWidget {
public:
    explicit TovraSheetHandle(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};
