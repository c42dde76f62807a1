#pragma once
// The games tab: the fourteen games in four groups, each a grid of cards
// with the game's picture, tag and title; a card opens its game with a
// morph out of the card. Arrow keys move between the cards of a grid.

#include <QList>
#include <QPointer>
#include <QWidget>

#include "games/game_registry.h"
#include "games/games_page_rules.h"
#include "widgets/pressable.h"

class QScrollArea;
class TovraHero;
class TovraLayoutScope;

// One game's card.
class GamesPageCard : public Pressable {
    Q_OBJECT
public:
    explicit GamesPageCard(const GameCardData& data, QWidget* parent = nullptr);
    const GameCardData& data() const { return m_data; }
    void setMetrics(const GameCardMetrics& m);
    const GameCardMetrics& metrics() const { return m_metrics; }
    TovraHero* titleHero() const { return m_hero; }
    // Opens the game (what a tap does).
    void open();

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override { return 18; }
    void resizeEvent(QResizeEvent*) override;

private:
    GameCardData m_data;
    GameCardMetrics m_metrics;
    TovraHero* m_hero;
    class TovraLabel* m_title;
};

// The group's header row: name, "N 款" pill and up to five colour dots.
class GamesGroupHeader : public QWidget {
    Q_OBJECT
public:
    GamesGroupHeader(const QString& name, const QList<GameCardData>& cards, QWidget* parent = nullptr);
    QString name() const { return m_name; }
    int count() const { return int(m_cards.size()); }
    int dotCount() const { return std::min(5, count()); }
    QSize sizeHint() const override { return QSize(300, 28); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QList<GameCardData> m_cards;
};

// A grid of cards with a number of columns; it answers height-for-width.
// It spans the page's full width and keeps room around the cards, so their
// shadows fade out before its edges.
class GamesGrid : public QWidget {
    Q_OBJECT
public:
    explicit GamesGrid(const QList<GamesPageCard*>& cards, QWidget* parent = nullptr);
    void setColumns(int n);
    // The page's side padding, and the room above and below the cards.
    void setInsets(double side, double top, double bottom);
    int columns() const { return m_columns; }
    const QList<GamesPageCard*>& cards() const { return m_cards; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void place();
    QList<GamesPageCard*> m_cards;
    int m_columns = 3;
    double m_side = 20, m_top = 0, m_bottom = 0;
};

class GamesPage : public QWidget {
    Q_OBJECT
public:
    explicit GamesPage(QWidget* parent = nullptr);

    QList<GamesGroupHeader*> headers() const { return m_headers; }
    QList<GamesGrid*> grids() const { return m_grids; }
    GamesPageCard* card(const QString& key) const;
    // The layout in force: width, side rail, dual screen.
    double layoutWidth() const;
    bool hasRail() const;
    bool isDual() const;
    GamesPageInsets insets() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void relayout();
    QScrollArea* m_scroll;
    QWidget* m_body;
    QList<GamesGroupHeader*> m_headers;
    QList<GamesGrid*> m_grids;
    QList<class QHBoxLayout*> m_padded;
    QPointer<TovraLayoutScope> m_scope;
};
