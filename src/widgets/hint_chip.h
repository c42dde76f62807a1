#pragma once
// TovraHintChip: a pill (surface2, a 1 px line border) holding a title and a
// softer subtitle. TovraWrap: children in rows that wrap at the width, with
// one gap between chips and between lines; it answers height-for-width.

#include <QWidget>

class TovraHintChip : public QWidget {
    Q_OBJECT
public:
    TovraHintChip(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_title, m_subtitle;
};

class TovraWrap : public QWidget {
    Q_OBJECT
public:
    explicit TovraWrap(int spacing = 8, QWidget* parent = nullptr);
    void addWidget(QWidget* w);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int place(int width, bool apply) const;
    int m_spacing;
    QList<QWidget*> m_items;
};
