#pragma once
// TovraFitText: plain text painted in a text style of the theme. One line
// with an ellipsis unless more lines are allowed; with fit on, the text is
// laid out at its natural size and scaled down as a whole to the room it
// gets (never up). A raise lifts the text above the bottom of its box, for
// small units beside large figures in a bottom-aligned row. Follows the
// palette of its subtree live.

#include <QLabel>
#include <functional>

#include "theme/text_style.h"

class TovraFitText : public QLabel {
    Q_OBJECT
public:
    using StyleFn = std::function<TovraTextStyle(const QWidget*)>;
    TovraFitText(const QString& text, StyleFn style, QWidget* parent = nullptr);

    void setStyleFn(StyleFn style);
    void setMaxLines(int n);
    void setTextAlignment(Qt::Alignment a);
    void setFit(bool on);
    void setRaise(double px);
    TovraTextStyle textStyle() const { return m_style(this); }
    // The factor the text is drawn at now (1 unless fit shrinks it).
    double fitScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_maxLines != 1 && !m_fit; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QSizeF natural() const;
    StyleFn m_style;
    int m_maxLines = 1;
    Qt::Alignment m_align = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_fit = false;
    double m_raise = 0;
};
