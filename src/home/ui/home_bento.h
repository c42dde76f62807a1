#pragma once
// The home grid view: the slot table of a form laid out against the width
// it gets, each card a positioned box (its own repaint boundary) that
// enters once, faded and slid up, 40 ms after the one before it.

#include <QList>
#include <QWidget>
#include <functional>

#include "home/home_bento_layout.h"

class MotionTimer;
class MotionValue;

// One card's entrance: 220 ms on ease-out-quint after a delay of 40 ms per
// entrance index (at most 320 ms); at rest the card paints plainly.
class BentoEntrance : public QWidget {
    Q_OBJECT
public:
    BentoEntrance(int entranceIndex, QWidget* card, QWidget* parent = nullptr);
    ~BentoEntrance() override;
    int entranceIndex() const { return m_index; }
    QWidget* card() const { return m_card; }
    // The eased progress now (1 at rest).
    double progress() const;
    bool started() const { return m_started; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void sync();
    int m_index;
    QWidget* m_card;
    MotionValue* m_value;
    MotionTimer* m_delay;
    bool m_started = false;
};

class HomeBento : public QWidget {
    Q_OBJECT
public:
    // Builds the card view of one slot, parented to `parent`.
    using Builder = std::function<QWidget*(const HomeSlot& slot, QWidget* parent)>;

    HomeBento(HomeForm form, Builder builder, QWidget* parent = nullptr);
    HomeForm form() const { return m_form; }
    // Both tables hold the same slots in the same order: the cards stay,
    // only their boxes move.
    void setForm(HomeForm form);
    const QList<BentoEntrance*>& entrances() const { return m_entrances; }
    // The card box of the slot at table position i.
    BentoEntrance* entranceAt(int i) const { return m_entrances.value(i); }
    double gridHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

    // Arrow keys move the focus to the nearest card that way; false when
    // there is none.
    bool moveFocus(int key);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    HomeForm m_form;
    QList<BentoEntrance*> m_entrances;
};
