#pragma once
// LedgerPage, the screen of "/ledger": the overview and the add-entry tab,
// both built once and kept; a header with a back button on narrow windows
// or the module rail on wide ones; the floating tab bar with the assistant
// button; a short slide-and-fade entrance on each tab change.

#include <QWidget>

class GlassTabBar;
class LedgerAddTab;
class LedgerHomeTab;
class LedgerText;
class ModuleRail;
class MotionValue;
class TovraGlassIconButton;

class QStackedLayout;

class LedgerPage : public QWidget {
    Q_OBJECT
public:
    explicit LedgerPage(int initialTab = 0, QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    QString monthKey() const { return m_monthKey; }
    void setMonthKey(const QString& key);
    void switchTab(int index);
    bool isWide() const { return m_wide; }
    double topGap() const;
    int switchCount() const { return m_switches; }
    bool entranceRunning() const;

    LedgerHomeTab* homeTab() const { return m_home; }
    LedgerAddTab* addTab() const { return m_add; }
    GlassTabBar* tabBar() const { return m_bar; }
    ModuleRail* rail() const { return m_rail; }
    TovraGlassIconButton* backButton() const { return m_back; }
    LedgerText* titleLabel() const { return m_title; }
    // The skeleton stands in until the ledger has been read.
    QWidget* skeleton() const { return m_skeleton; }
    bool showsSkeleton() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void back();
    void relayout();
    void sync();
    void syncLoaded();
    void placeBar();
    bool m_scopeWatched = false;
    QStackedLayout* m_loadStack = nullptr;
    QWidget* m_skeleton = nullptr;

    int m_tab = 0;
    QString m_monthKey;
    bool m_wide = false;
    int m_switches = 0;
    LedgerHomeTab* m_home = nullptr;
    LedgerAddTab* m_add = nullptr;
    QWidget* m_stackArea = nullptr;
    QWidget* m_topGap = nullptr;
    GlassTabBar* m_bar = nullptr;
    ModuleRail* m_rail = nullptr;
    TovraGlassIconButton* m_back = nullptr;
    QWidget* m_header = nullptr;
    LedgerText* m_title = nullptr;
    MotionValue* m_fade = nullptr;
    class LedgerEnterEffect* m_effect = nullptr;
};
