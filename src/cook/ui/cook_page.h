#pragma once
// CookPage, the screen of "/cook": the signed-in user's recipes, the public
// square, the find tab (fridge and dish finder) and the shopping list, with
// the recipe detail in place of a tab and the what-to-eat draw. It holds
// every list of the feature, loads them for the signed-in user, empties them
// at sign-out and switches its views with a short slide and fade. Bottom tab
// bar on narrow windows, side navigation on wide ones, the rail on a
// dual-screen device.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "cook/cook_lists.h"
#include "cook/cook_page_rules.h"
#include "services/models.h"

class GlassTabBar;
class MotionValue;
class QHBoxLayout;
class QVBoxLayout;
class TovraGlassIconButton;
class TovraLabel;
class TovraTextField;
class CookGlassButton;
class CookSideNav;
class CookGridView;
class CookDetailView;
class CookShoppingView;
class CookFindView;

class CookPage : public QWidget {
    Q_OBJECT
public:
    explicit CookPage(QWidget* parent = nullptr);
    ~CookPage() override;

    // ---- state
    const QList<Recipe>& recipes() const { return m_recipes; }
    const QList<Recipe>& square() const { return m_square; }
    // How many square replies have been shown, so a caller can tell a later one from the first.
    int squareLoads() const { return m_squareLoads; }
    ShoppingList& shopping() { return *m_shopping; }
    FridgeList& fridge() { return *m_fridge; }
    const QString& tab() const { return m_tab; }
    bool foodOpen() const { return m_foodOpen; }
    const QString& category() const { return m_category; }
    const QString& query() const { return m_query; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<Recipe>& detail() const { return m_detail; }
    const QString& detailFrom() const { return m_detailFrom; }
    const std::optional<QString>& userName() const { return m_userName; }
    const QString& findSeg() const { return m_findSeg; }
    const QStringList& dishItems() const { return m_dishItems; }
    QStringList& dishItemsRef() { return m_dishItems; }
    bool detailCoverHidden() const { return m_detailCoverHidden; }
    const std::optional<QString>& hiddenCoverId() const { return m_hiddenCoverId; }
    bool flying() const { return m_flying; }
    int slideDir() const { return m_view.slideDir; }
    QString viewKey() const { return m_view.key; }
    CookPageRules::Body bodyKind() const { return m_bodyKind; }
    const QHash<QString, QRectF>& coverRects() const { return m_coverRects; }
    bool wide() const { return m_wide; }
    bool duo() const { return m_duo; }

    // ---- operations
    void switchTab(const QString& key);
    QCoro::Task<> load();
    QCoro::Task<> ensureSquare();
    // A load's reply: own recipes (marked mine), shopping list and fridge.
    // The lists' revisions, when the back end gives them, are what their next saves are made over.
    void applyLoaded(QList<Recipe> recipes, QList<ShoppingItem> shopping, QList<FridgeItem> fridge,
                     std::optional<qint64> shoppingAt = std::nullopt, std::optional<qint64> fridgeAt = std::nullopt);
    QCoro::Task<> openFoodDraw();
    void openAuth();
    // from: the card cover's global rectangle, for the flight in.
    QCoro::Task<> openDetail(Recipe recipe, QString source, std::optional<QRectF> from = std::nullopt);
    QCoro::Task<> closeDetail();
    QCoro::Task<> newRecipe();
    QCoro::Task<> deleteRecipe(Recipe recipe);
    QCoro::Task<> editRecipe(Recipe recipe);
    QCoro::Task<> addDiary(Recipe recipe);
    QCoro::Task<> collect(Recipe recipe);
    QCoro::Task<> addIngredientsToShopping(Recipe recipe);
    QCoro::Task<> customTimer();
    void copyRecipe(const Recipe& recipe);
    void setCategory(const QString& value);
    void setQuery(const QString& text);
    void setFindSeg(const QString& seg);
    // The dish finder's list changed (its segment label follows).
    void dishItemsChanged();
    // A card's cover stood at this global rectangle.
    void registerCover(const QString& coverKey, const QRectF& rect);
    // Back: closes the detail, else leaves the page.
    void back();

    // ---- views (tests)
    GlassTabBar* tabBar() const { return m_bar; }
    CookSideNav* sideNav() const { return m_side; }
    QWidget* rail() const { return m_rail; }
    TovraGlassIconButton* backButton() const { return m_back; }
    TovraLabel* titleLabel() const { return m_title; }
    TovraLabel* subtitleLabel() const { return m_subtitle; }
    CookGlassButton* newButton() const { return m_new; }
    QWidget* searchRow() const { return m_searchRow; }
    TovraTextField* searchField() const { return m_search; }
    QWidget* chipRow() const { return m_chips; }
    QWidget* bodyView() const { return m_bodyView; }
    CookGridView* gridView() const;
    CookDetailView* detailView() const;
    CookShoppingView* shoppingView() const;
    CookFindView* findView() const;
    bool switching() const;

    // One build pass: texts, navigation and the body for the current state.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void onApp();
    void relayout();
    void syncChips();
    QWidget* makeBody(CookPageRules::Body kind);
    void switchBody(QWidget* next, bool animate);
    void finishSwitch();
    void precacheCovers(const QList<Recipe>& list);
    std::optional<QRectF> detailCoverRect() const;
    std::optional<QRectF> gridCoverRect(const QString& id, bool square) const;
    QPixmap coverPicture(const Recipe& r, const QSizeF& size) const;
    void placeBar();
    void saveGridScroll();

    QList<Recipe> m_recipes;
    QList<Recipe> m_square;
    int m_squareLoads = 0;
    std::unique_ptr<ShoppingList> m_shopping;
    std::unique_ptr<FridgeList> m_fridge;
    QString m_tab = QStringLiteral("recipes");
    CookPageRules::ViewMemory m_view;
    bool m_foodOpen = false;
    QString m_category;
    QString m_query;
    bool m_loading = false;
    bool m_loaded = false;
    std::optional<QString> m_error;
    std::optional<Recipe> m_detail;
    QString m_detailFrom = QStringLiteral("mine");
    std::optional<QString> m_userName;
    QString m_findSeg = QStringLiteral("fridge");
    QStringList m_dishItems;
    QHash<QString, QRectF> m_coverRects;
    bool m_detailCoverHidden = false;
    std::optional<QString> m_hiddenCoverId;
    bool m_flying = false;
    QHash<QString, int> m_gridScroll;
    int m_loadGen = 0;

    bool m_wide = false;
    bool m_duo = false;
    bool m_scopeWatched = false;
    bool m_guardSet = false;
    CookPageRules::Body m_bodyKind = CookPageRules::Body::loginGate;
    QString m_bodyKey;

    QHBoxLayout* m_row = nullptr;
    CookSideNav* m_side = nullptr;
    QWidget* m_rail = nullptr;
    QWidget* m_railHost = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_topGap = nullptr;
    QWidget* m_topBar = nullptr;
    TovraGlassIconButton* m_back = nullptr;
    TovraLabel* m_title = nullptr;
    TovraLabel* m_subtitle = nullptr;
    CookGlassButton* m_new = nullptr;
    QWidget* m_searchRow = nullptr;
    TovraTextField* m_search = nullptr;
    QWidget* m_chips = nullptr;
    QWidget* m_chipsInner = nullptr;
    QString m_chipsSig;
    QWidget* m_bodyHost = nullptr;
    QPointer<QWidget> m_bodyView;
    QPointer<QWidget> m_outgoing;
    GlassTabBar* m_bar = nullptr;
    MotionValue* m_switch = nullptr;
    bool m_switchSlides = true;
    int m_switchDir = 1;
};
