#pragma once
// "今天吃什么": the what-to-eat draw sheet. A meal category or the user's own
// recipes; the draw rolls through 18 frames and stops on a pick that is not
// the last one. A drawn recipe closes the sheet 900 ms later and is handed
// back; dragging the sheet down far or fast enough dismisses it.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "cook/food_draw.h"
#include "services/models.h"

class AccentButton;
class MotionTimer;
class MotionValue;
class TovraChoiceChip;
class TovraGlassPanel;
class TovraLabel;

class CookFoodSheet : public QWidget {
    Q_OBJECT
public:
    CookFoodSheet(QList<Recipe> recipes, std::optional<std::uint64_t> seed = std::nullopt, QWidget* parent = nullptr);

    const QString& category() const { return m_cat; }
    const QString& text() const { return m_text; }
    bool rolling() const { return m_rolling; }
    bool opening() const { return m_opening; }
    double dragY() const { return m_dragY; }
    int framesShown() const { return m_frames; }
    TovraChoiceChip* chip(const QString& category) const;
    AccentButton* drawButton() const { return m_draw; }
    TovraLabel* resultLabel() const { return m_result; }
    TovraLabel* hintLabel() const { return m_hint; }
    void select(const QString& category);
    void draw();
    // The drag, in logical pixels and pixels per second (tests and the mouse).
    void dragStart();
    void dragUpdate(double dy);
    void dragEnd(double velocity);
    void dragCancel();
    void setSink(std::shared_ptr<std::optional<Recipe>> sink) { m_sink = std::move(sink); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void sync();
    void rollFrame(int i);
    void rollTick();
    void rollDone();
    void placePanel();

    QList<Recipe> m_recipes;
    FoodDraw::Drawer m_drawer;
    QString m_cat;
    QString m_text;
    bool m_rolling = false;
    bool m_opening = false;
    double m_dragY = 0;
    bool m_dragging = false;
    int m_frames = 0;
    std::optional<Recipe> m_pending;
    QString m_resultText;
    std::shared_ptr<std::optional<Recipe>> m_sink;

    TovraGlassPanel* m_panel = nullptr;
    QList<TovraChoiceChip*> m_chips;
    TovraLabel* m_caption = nullptr;
    TovraLabel* m_result = nullptr;
    TovraLabel* m_openingLine = nullptr;
    TovraLabel* m_hint = nullptr;
    AccentButton* m_draw = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_wrap = nullptr;
    MotionTimer* m_timer = nullptr;
    MotionValue* m_back = nullptr;
    MotionValue* m_roll = nullptr;
    QList<int> m_rollEnds;
    MotionValue* m_swap = nullptr;
    double m_pressY = 0;
    qint64 m_pressT = 0;
    double m_lastY = 0;
    qint64 m_lastT = 0;
    double m_velocity = 0;
};

// The drawn recipe, or none (a meal category, closed, dragged away).
QCoro::Task<std::optional<Recipe>> showFoodSheet(QWidget* context, QList<Recipe> recipes);
