#pragma once
// A plain-text paragraph in one of the app's text styles, re-styled from
// the palette at every paint so it follows light/dark and field scopes. It
// answers height-for-width, so layouts give it the lines it needs.

#include "theme/text_style.h"

#include <QWidget>
#include <functional>

class TovraTextView : public QWidget {
    Q_OBJECT
public:
    using StyleOf = std::function<TovraTextStyle(const QWidget* w)>;
    TovraTextView(const QString& text, StyleOf style, const TovraTextOptions& options = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setStyleOf(StyleOf style);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_text;
    StyleOf m_style;
    TovraTextOptions m_options;
};
