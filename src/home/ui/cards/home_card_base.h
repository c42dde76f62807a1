#pragma once
// The frame every home card shares: a tappable glass card whose content is
// rebuilt from the card's model whenever that model or the layout form
// changes. A card reads its stores in reread(), names its form for the room
// it gets in formFor(), and builds its views in build(); it never writes.

#include <QPointer>
#include <QSizeF>

#include "toolkit/notifier.h"
#include "widgets/card_flight.h"
#include "widgets/glass_surface.h"

class HomeCardBase : public TovraCard {
    Q_OBJECT
public:
    HomeCardBase(const QString& objectName, const QMargins& padding, QWidget* parent = nullptr);

    QWidget* host() const { return m_host; }
    // The room the content gets: the card's size inside its padding.
    QSizeF room() const;
    // Re-reads the stores; rebuilds only when the model or the form changed.
    void refresh();
    int builds() const { return m_builds; }
    int form() const { return m_form; }

    // Opens a route's page by the card morph once laid out, else by name.
    static void openByMorph(QWidget* card, const QString& route);

protected:
    // Reads the stores into the model; true when it differs from the last one.
    virtual bool reread() = 0;
    virtual int formFor(const QSizeF& room) const = 0;
    // Builds the content into host() for form(); host() is empty here.
    virtual void build() = 0;
    // Children to keep across rebuilds are taken out here (parent nulled).
    virtual void takeKept() {}
    virtual void open() = 0;

    // Every notification of n refreshes the card.
    void follow(Notifier& n);
    // Builds afresh although the model did not change (an offset moved).
    void forceRebuild() { rebuild(); }
    bool event(QEvent* e) override;

    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void rebuild();
    QWidget* m_host;
    int m_form = -1;
    int m_builds = 0;
    bool m_built = false;
    bool m_pendingSkin = false;
};
