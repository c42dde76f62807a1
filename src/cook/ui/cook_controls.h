#pragma once
// The recipe diary's own small controls: the pressable glass button, the
// painted pill, the section title, the cover art, the owner pill, the
// category chip, the tick row of the detail view and the segment bar. Every
// colour is read from the palette at paint time, so light, dark and the
// ambient palette follow live.

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "services/models.h"
#include "theme/tokens.h"
#include "widgets/pressable.h"

class AppImage;
class MotionValue;
class TovraGlass;

using CookColor = std::function<QColor(const TovraColors&)>;

// A stadium (or rounded box) label: text, optional fill and border, painted.
class CookPill : public QWidget {
    Q_OBJECT
public:
    struct Look {
        CookColor text;
        CookColor fill;    // none: no fill
        CookColor border;  // none: no border
        double size = 12;
        int weight = 500;
        double padH = 10;
        double padV = 4;
        double radius = -1;  // -1: stadium
        double maxWidth = 0;  // 0: no limit; longer text is cut with an ellipsis
        bool heading = false;  // the heading face
        Qt::Alignment align = Qt::AlignCenter;
    };
    CookPill(const QString& text, Look look, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setLook(Look look);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_text;
    Look m_look;
};

// A stroke icon in a palette colour.
class CookIconView : public QWidget {
    Q_OBJECT
public:
    CookIconView(const QString& icon, double size, CookColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_icon;
    CookColor m_color;
};

// The glass chip that takes taps: any content on glass, stadium unless a
// radius is given, shrinking to 0.96 while pressed.
class CookGlassButton : public Pressable {
    Q_OBJECT
public:
    struct Options {
        std::optional<CookColor> tint;
        double radius = -1;  // -1: stadium
        int height = 0;      // 0: the content's
        int width = 0;
        QMargins padding = QMargins(12, 0, 12, 0);
        QString label;  // accessibility
    };
    CookGlassButton(QWidget* content, Options o, QWidget* parent = nullptr);
    // An icon (stroke paths, may be empty) and a text in one row.
    static QWidget* iconText(const QString& icon, const QString& text, double size, CookColor color, int weight = 600);
    void setTint(std::optional<CookColor> tint);
    TovraGlass* glass() const { return m_glass; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* e) override;

private:
    void sync();
    TovraGlass* m_glass;
    Options m_o;
};

// A small accent bar (4 by 14) and the title in the heading style.
QWidget* cookSectionTitle(const QString& title);

// A remote picture in a rounded box, filling and cropping it, fading in over
// 200 ms (at once when already decoded); nothing where it fails.
class CookRoundImage : public QWidget {
    Q_OBJECT
public:
    CookRoundImage(const QString& url, double radius, int decodeWidth, QWidget* parent = nullptr);
    int phase() const;  // AppImage::Phase
    bool shown() const;
    // Shown but not yet at full strength.
    bool fading() const;
    bool failed() const;
    QImage image() const;

signals:
    void failedToLoad();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppImage* m_loader;
    MotionValue* m_fade;
    double m_radius;
    QPixmap m_cache;
    QSize m_cacheSize;
    qint64 m_cacheImage = 0;
};

// A recipe's cover in a rounded box: the picture (filling and cropping,
// fading in) or the emoji at 48 when there is none; a picture that fails
// leaves the box empty.
class CookCoverArt : public QWidget {
    Q_OBJECT
public:
    CookCoverArt(const Recipe& r, double radius, int decodeWidth, QWidget* parent = nullptr);
    void setHiddenCover(bool hidden);
    bool hiddenCover() const { return m_hidden; }
    CookRoundImage* image() const { return m_image; }
    // The art as it would paint at size, for a flight.
    QPixmap picture(const QSize& size) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_emoji;
    double m_radius;
    CookRoundImage* m_image = nullptr;
    bool m_hidden = false;
};

// A small frosted stadium behind a card's chips, optionally tinted.
class CookPillBox : public QWidget {
    Q_OBJECT
public:
    explicit CookPillBox(std::optional<CookColor> tint = std::nullopt, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    std::optional<CookColor> m_tint;
};

// The owner's avatar (picture, else the initial) and name on glass.
QWidget* cookOwnerPill(const Recipe& r, const std::optional<QString>& userName, double maxWidth);

// A category chip: label and count pill, tinted when selected.
class CookCategoryChip : public CookGlassButton {
    Q_OBJECT
public:
    CookCategoryChip(const QString& value, const QString& label, int count, bool selected, QWidget* parent = nullptr);
    QString value() const { return m_value; }
    bool selected() const { return m_selected; }

private:
    QString m_value;
    bool m_selected;
};

// The detail view's ingredient row: a tick box, the name, the amount on the
// right in the monospace face. The tick lives only here.
class CookIngredientCheck : public Pressable {
    Q_OBJECT
public:
    CookIngredientCheck(const QString& name, const QString& amount, QWidget* parent = nullptr);
    bool ticked() const { return m_ticked; }
    QString name() const { return m_name; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_name;
    QString m_amount;
    bool m_ticked = false;
};

// The shopping list's check box (22 × 22), drawn done or not.
class CookCheckBox : public Pressable {
    Q_OBJECT
public:
    explicit CookCheckBox(bool done, QWidget* parent = nullptr);
    bool done() const { return m_done; }
    QSize sizeHint() const override { return QSize(22, 22); }

protected:
    void paintContent(QPainter& p) override;

private:
    bool m_done;
};

// A round button filled with a tint, with an outline and an icon.
class CookRoundButton : public Pressable {
    Q_OBJECT
public:
    struct Look {
        CookColor fill;
        CookColor border;  // none: no border
        CookColor icon;
    };
    CookRoundButton(const QString& icon, int diameter, double iconSize, Look look, const QString& label,
                    QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_d, m_d); }

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_icon;
    int m_d;
    double m_iconSize;
    Look m_look;
};

// Two equal segments in one glass stadium; the chosen one filled with ink
// at 14 %, the fill moving over 160 ms.
class CookSegmentBar : public QWidget {
    Q_OBJECT
public:
    CookSegmentBar(QString firstKey, QString firstLabel, QString secondKey, QString secondLabel, QString current,
                   QWidget* parent = nullptr);
    void setLabels(const QString& first, const QString& second);
    QString current() const { return m_current; }
    Pressable* segment(int i) const;
    QString label(int i) const { return i == 0 ? m_firstLabel : m_secondLabel; }

signals:
    void selected(const QString& key);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QString m_keys[2];
    QString m_firstLabel, m_secondLabel;
    QString m_current;
    TovraGlass* m_glass;
    Pressable* m_seg[2];
    MotionValue* m_pos;
};

namespace CookIcons {
QString back();
QString plus();
QString cart();
QString clock();
QString cross();
QString check();
QString info();
QString book();
QString forkKnife();
QString search();
QString picture();
}  // namespace CookIcons
