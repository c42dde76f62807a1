#pragma once
// A long text folded to five lines with "展开全文" under it; unfolded it
// shows everything and "收起". A text that fits in five lines shows no link;
// an empty text takes no room. Plain text only; a style without a colour is
// painted in the palette's ink.

#include "theme/text_style.h"

#include <QWidget>

class Pressable;

class FoldableText : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFoldLines = 5;

    FoldableText(const QString& text, const TovraTextStyle& style, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool on);
    // Whether the text needs more than five lines at the current width.
    bool isLong() const;
    bool isLongAt(int width) const;
    // The fold link (hidden when the text is short).
    Pressable* link() const { return m_link; }
    QString linkText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sync();
    int textHeight(int width) const;
    int linkHeight() const;

    QString m_text;
    TovraTextStyle m_style;
    bool m_expanded = false;
    Pressable* m_link = nullptr;
};
