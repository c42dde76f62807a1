#pragma once
// Headings, figures and backgrounds: section header, page title, stat,
// count-up, progress bar, divider and the page background. All paint their
// text as plain text.

#include "theme/text_style.h"
#include "toolkit/notifier.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class MotionValue;

class TovraSectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit TovraSectionHeader(const QString& title, double titleSize = 18, QWidget* trailing = nullptr,
                                QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    TovraTextStyle style() const;
    QString m_title;
    double m_size;
    QWidget* m_trailing;
};

class TovraPageTitle : public QWidget {
    Q_OBJECT
public:
    explicit TovraPageTitle(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    TovraTextStyle style() const;
    TovraTextStyle subStyle() const;
    QString m_title, m_subtitle;
};

class TovraStat : public QWidget {
    Q_OBJECT
public:
    TovraStat(const QString& caption, const QString& value, QWidget* parent = nullptr);
    void setValue(const QString& v);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_caption, m_value;
};

class TovraCountUp : public QWidget {
    Q_OBJECT
public:
    using Formatter = std::function<std::optional<QString>(double)>;
    explicit TovraCountUp(double value, QWidget* parent = nullptr);
    void setValue(double v);
    void setTextStyle(std::optional<TovraTextStyle> s);
    void setFormatter(Formatter f);
    double value() const { return m_value; }
    double shown() const;
    QString text() const { return textOf(shown()); }
    QString textOf(double n) const;
    // n rounded to the nearest whole number, halves away from zero.
    static QString roundedText(double n);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    TovraTextStyle style() const;
    double m_value;
    MotionValue* m_shown;
    std::optional<TovraTextStyle> m_style;
    Formatter m_format;
};

class TovraProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit TovraProgressBar(double value = 0, QWidget* parent = nullptr);
    void setValue(double v);
    double value() const { return m_value; }
    // The fill's width as a fraction of the track, now.
    double shownFraction() const;
    void setBarHeight(int h);
    void setColors(std::optional<QColor> fill, std::optional<QColor> track);
    QSize sizeHint() const override { return QSize(120, m_height); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    double m_value;
    int m_height = 6;
    bool m_shownOnce = false;
    MotionValue* m_fill;
    std::optional<QColor> m_fillColor, m_trackColor;
};

class TovraDivider : public QWidget {
    Q_OBJECT
public:
    explicit TovraDivider(QWidget* parent = nullptr, std::optional<QColor> color = std::nullopt, int margin = 0);
    QSize sizeHint() const override { return QSize(40, 1 + 2 * m_margin); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::optional<QColor> m_color;
    int m_margin;
};

// The grip at the top of a sheet: a 40 x 4 pill in the second line colour,
// centred in an 18-pixel band.
class TovraDragHandle : public QWidget {
    Q_OBJECT
public:
    explicit TovraDragHandle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(40, 18); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;
};

// The backdrop of full pages: a colour when given; else black or white with
// the ambient picture faint over it (landscape), or bg with the picture at
// full strength (portrait). The picture comes from the home background,
// which registers itself as the source.
class TovraBackground : public QWidget {
    Q_OBJECT
public:
    // Paints the ambient picture into rect; soft is the blurred form.
    using AmbientPainter = std::function<void(QPainter& p, const QRectF& rect, bool soft)>;
    static void setAmbientSource(AmbientPainter painter);
    // The source tells every page background to repaint through this.
    static Notifier& ambientChanges();

    explicit TovraBackground(QWidget* child = nullptr, std::optional<QColor> color = std::nullopt,
                             QWidget* parent = nullptr);
    bool isLandscape() const { return width() >= height(); }
    // The base colour under the picture, and the picture's opacity and form.
    QColor baseColor() const;
    double ambientOpacity() const;
    bool ambientSoft() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::optional<QColor> m_color;
};
