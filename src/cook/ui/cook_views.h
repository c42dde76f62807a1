#pragma once
// The recipe page's views: the side navigation, the recipe grid with its
// cards, the detail view, the shopping list and the find tab (fridge and
// dish finder). Each reads the page's state and calls its operations;
// refresh() brings a view up to the state without building it anew.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "cook/dish_finder.h"
#include "services/models.h"
#include "widgets/feedback.h"
#include "widgets/glass_surface.h"

class CookPage;
class CookCoverArt;
class CookPill;
class QScrollArea;
class QVBoxLayout;
class TovraEmptyState;
class TovraPullRefresh;
class TovraTextField;
class CookSegmentBar;
class Pressable;

// ---------------------------------------------------------------- side navigation

class CookSideNav : public QWidget {
    Q_OBJECT
public:
    explicit CookSideNav(CookPage* page, QWidget* parent = nullptr);
    void sync();
    Pressable* entry(const QString& key) const;
    Pressable* backButton() const { return m_back; }
    static constexpr int kWidth = 220;

private:
    CookPage* m_page;
    Pressable* m_back = nullptr;
    QHash<QString, Pressable*> m_entries;
};

// ---------------------------------------------------------------- grid

class CookRecipeCard : public TovraCard {
    Q_OBJECT
public:
    CookRecipeCard(CookPage* page, const Recipe& r, bool square, double width, QWidget* parent = nullptr);
    const Recipe& recipe() const { return m_recipe; }
    bool inSquare() const { return m_square; }
    CookCoverArt* cover() const { return m_cover; }
    // The cover area's global rectangle; none before it is laid out.
    std::optional<QRectF> coverRect() const;
    QString titleText() const;

protected:
    // The grid paints every card's shadow beneath the cards, so that a card
    // at rest paints plainly.
    TovraShadows surfaceShadows() const override { return {}; }

private:
    CookPage* m_page;
    Recipe m_recipe;
    bool m_square;
    CookCoverArt* m_cover = nullptr;
    CookPill* m_title = nullptr;
};

class CookGridCanvas;

class CookGridView : public QWidget {
    Q_OBJECT
public:
    CookGridView(CookPage* page, bool square, QWidget* parent = nullptr);
    void refresh();
    bool square() const { return m_square; }
    const QList<Recipe>& shown() const { return m_shown; }
    int columns() const;
    double cellWidth() const;
    // The built card of a recipe (cards are built as they scroll into view).
    CookRecipeCard* cardFor(const QString& id) const;
    QList<CookRecipeCard*> builtCards() const;
    TovraEmptyState* emptyState() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }
    TovraPullRefresh* pullRefresh() const { return m_pull; }
    // Scrolls so that the card of index i is in view.
    void scrollToIndex(int i);
    void syncHiddenCover();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    CookPage* m_page;
    bool m_square;
    QList<Recipe> m_shown;
    QStringList m_pinned;
    QScrollArea* m_scroll = nullptr;
    CookGridCanvas* m_canvas = nullptr;
    QPointer<TovraEmptyState> m_empty;
    QString m_emptyKind;
    TovraPullRefresh* m_pull = nullptr;
};

// ---------------------------------------------------------------- detail

class CookDetailView : public QWidget {
    Q_OBJECT
public:
    CookDetailView(CookPage* page, const Recipe& r, QWidget* parent = nullptr);
    const Recipe& recipe() const { return m_recipe; }
    CookCoverArt* cover() const { return m_cover; }
    QScrollArea* scrollArea() const { return m_scroll; }
    void syncCoverHidden();
    // Texts of the head pills in order (tests).
    QStringList pillTexts() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void build();
    QWidget* head(double innerWidth);
    QWidget* ingredientBox();
    QWidget* stepRow(int index);
    QWidget* diaryTile(const CookDiary& d);

    CookPage* m_page;
    Recipe m_recipe;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_card = nullptr;
    CookCoverArt* m_cover = nullptr;
    bool m_sideBySide = false;
    QList<CookPill*> m_pills;
};

// ---------------------------------------------------------------- shopping

class CookShoppingView : public QWidget {
    Q_OBJECT
public:
    explicit CookShoppingView(CookPage* page, QWidget* parent = nullptr);
    void refresh();
    TovraTextField* input() const { return m_input; }
    Pressable* addButton() const { return m_add; }
    // One row per item: its check box, text and remove button.
    struct Row {
        Pressable* check = nullptr;
        Pressable* remove = nullptr;
        QWidget* text = nullptr;
    };
    QList<Row> rows() const { return m_rows; }
    QWidget* emptyView() const { return m_emptyView; }
    void addFromInput();

private:
    CookPage* m_page;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_listHost = nullptr;
    QWidget* m_emptyView = nullptr;
    TovraTextField* m_input = nullptr;
    Pressable* m_add = nullptr;
    QList<Row> m_rows;
};

// ---------------------------------------------------------------- find

class CookFindView : public QWidget {
    Q_OBJECT
public:
    explicit CookFindView(CookPage* page, QWidget* parent = nullptr);
    void refresh();
    CookSegmentBar* segments() const { return m_segs; }
    Pressable* addButton() const { return m_fab; }
    // The fridge cards in order: each card's quantity line and its actions.
    struct FridgeRow {
        quint64 key = 0;
        CookPill* qtyLine = nullptr;
        Pressable* edit = nullptr;
        Pressable* remove = nullptr;
    };
    QList<FridgeRow> fridgeRows() const { return m_fridgeRows; }
    QWidget* fridgeEmpty() const { return m_fridgeEmpty; }
    // The dish finder.
    TovraTextField* dishInput() const { return m_dishInput; }
    QList<Pressable*> fridgeChips() const { return m_fridgeChips; }
    QList<Pressable*> chosenCrosses() const { return m_crosses; }
    Pressable* libraryButton() const { return m_library; }
    Pressable* clearButton() const { return m_clear; }
    Pressable* joinButton() const { return m_join; }
    QList<Pressable*> results() const { return m_results; }
    QWidget* noResults() const { return m_noResults; }
    QWidget* resultsTitle() const { return m_resultsTitle; }
    void addDishInput();
    QCoro::Task<> pickDishFromLibrary();
    QCoro::Task<> addFridgeItem();
    QCoro::Task<> editFridgeItem(quint64 key);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildFridge(QVBoxLayout* col);
    void buildDish(QVBoxLayout* col);
    QWidget* dishResult(const DishFinder::DishMatch& m);

    CookPage* m_page;
    CookSegmentBar* m_segs = nullptr;
    QScrollArea* m_scroll = nullptr;
    Pressable* m_fab = nullptr;
    QList<FridgeRow> m_fridgeRows;
    QWidget* m_fridgeEmpty = nullptr;
    TovraTextField* m_dishInput = nullptr;
    QString m_dishDraft;
    QList<Pressable*> m_fridgeChips;
    QList<Pressable*> m_crosses;
    Pressable* m_library = nullptr;
    Pressable* m_clear = nullptr;
    Pressable* m_join = nullptr;
    QList<Pressable*> m_results;
    QWidget* m_noResults = nullptr;
    QWidget* m_resultsTitle = nullptr;
};
