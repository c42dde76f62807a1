#pragma once
// The two views above the home cards: the top bar (profile chip, lantern
// entry while the event is open, date pill) and the header at the foot of
// the hero (greeting by the hour and the phrase of the day, large and white
// over the picture). Both read the clock whenever they refresh.

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "theme/text_style.h"
#include "widgets/pressable.h"

class TovraGlass;
class TovraLabel;
class AppImage;

class HomeHeader : public QWidget {
    Q_OBJECT
public:
    explicit HomeHeader(double margin, QWidget* parent = nullptr);
    ~HomeHeader() override;
    void setMargin(double margin);
    QString greeting() const { return m_greeting; }
    QString phrase() const { return m_phrase; }
    // Reads the clock again.
    void refresh();
    // Height of the two lines and their gaps (the hero leaves the rest above).
    int textBlockHeight() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    // What the picture of the text block is drawn from, and the picture.
    struct BlockInput {
        QSize size;
        double dpr = 1;
        double margin = 0;
        QString greeting, phrase;
        TovraTextStyle greetingStyle, phraseStyle;
    };
    struct Block {
        QImage image;
        QPointF origin;
    };
    static Block paintBlock(const BlockInput& in);
    void render();
    void takeBlock();
    double m_margin;
    QString m_greeting, m_phrase;
    QImage m_cache;
    QPointF m_origin;
    QFuture<Block> m_job;
    int m_generation = 0;
    bool m_jobPending = false;
    bool m_stale = false;
};

// The circle and the name; a tap opens the Me panel.
class HomeProfileChip : public Pressable {
    Q_OBJECT
public:
    explicit HomeProfileChip(QWidget* parent = nullptr);
    QString nameText() const;
    QString initial() const;
    // What the circle shows: "image", "letter" or "icon".
    QString circleContent() const;
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    class ProfileCircle* m_circle = nullptr;
    class TovraHero* m_hero = nullptr;
};

class HomeTopBar : public QWidget {
    Q_OBJECT
public:
    HomeTopBar(double margin, bool split, QWidget* parent = nullptr);
    void setMargin(double margin);
    void setSplit(bool split);
    bool isSplit() const { return m_split; }
    HomeProfileChip* profileChip() const { return m_chip; }
    QWidget* lanternEntry() const { return m_lantern; }
    TovraGlass* datePill() const { return m_pill; }
    QString dateText() const;
    // Reads the clock and the lantern window again.
    void refresh();
    static constexpr int kHeight = 54;
    // Below this much room for the name the pill drops its weekday.
    static constexpr int kNameRoom = 84;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void relayout();
    double m_margin;
    bool m_split;
    HomeProfileChip* m_chip;
    QPointer<QWidget> m_lantern;
    TovraGlass* m_pill;
    TovraLabel* m_pillText;
};
