#pragma once
// GlobalSearch: the glass search field with its dashed outline, and the
// floating panel of rows it opens under (or above) itself on the root
// navigator's overlay. Every rule is GlobalSearchController's; the field
// forwards keys, focus, taps and hovers and paints what the controller holds.

#include <QPointer>
#include <QWidget>

#include "search/global_search_controller.h"

class QLineEdit;
class MotionValue;
class Navigator;
class Pressable;
class GlobalSearchPanel;

// What running a row opens from this place on screen: routes on the nearest
// navigator, the features' own entries, the resource openers.
SearchActions searchActionsFor(QWidget* context);

class GlobalSearch : public QWidget {
    Q_OBJECT
public:
    explicit GlobalSearch(const QString& hint = QStringLiteral("搜索页面 / 游戏 / Mod / 工具 / 驱动"),
                          QWidget* parent = nullptr);
    ~GlobalSearch() override;

    GlobalSearchController* controller() const { return m_ctl; }
    QLineEdit* lineEdit() const { return m_edit; }
    // The panel while open (also while it plays its closing fade), else null.
    GlobalSearchPanel* panel() const { return m_panel; }
    // The outline colour now: accent with focus, line2 without.
    QColor outlineColor() const;
    QSize sizeHint() const override { return QSize(400, 44); }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void opened();
    void closed();
    void refresh();
    void place();
    void watchAncestors(bool on);

    GlobalSearchController* m_ctl;
    QWidget* m_glass = nullptr;
    QWidget* m_outline = nullptr;
    QLineEdit* m_edit = nullptr;
    Pressable* m_clear = nullptr;
    QPointer<GlobalSearchPanel> m_panel;
    QList<QPointer<QObject>> m_watched;
    bool m_appFilter = false;
};

// The floating list of rows; lives on the navigator's overlay.
class GlobalSearchPanel : public QWidget {
    Q_OBJECT
public:
    GlobalSearchPanel(GlobalSearchController* ctl, QWidget* parent = nullptr);
    void setPlacement(const SearchPanelPlacement& p) { m_placement = p; }
    const SearchPanelPlacement& placement() const { return m_placement; }
    void rebuild();
    // Plays the entry, or the exit and then deletes itself.
    void enter();
    void leave();
    bool isLeaving() const { return m_leaving; }
    // The row widgets in order (tests).
    QList<Pressable*> rowWidgets() const { return m_rowWidgets; }
    int contentHeight() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applyLook();
    void layoutRows();
    QList<QWidget*> m_items;
    int m_contentHeight = 16;
    // What the rows were built from: a change elsewhere only repaints.
    QList<SearchRow> m_builtRows;
    bool m_builtHeader = false;
    QString m_builtNote;
    bool m_built = false;
    GlobalSearchController* m_ctl;
    SearchPanelPlacement m_placement;
    QWidget* m_glass = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_scrollArea = nullptr;
    QList<Pressable*> m_rowWidgets;
    MotionValue* m_t = nullptr;
    bool m_leaving = false;
};
