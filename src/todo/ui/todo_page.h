#pragma once
// TodoPage, the screen of "/todo": the todo, data and focus tabs, built a
// piece per turn of the loop after the first show (the focus tab and the
// schedule view when first shown, or when asked for), all kept;
// a header with the back button, the title and the date line on narrow
// windows, the module rail on wide ones (from 900 px or beside the shell's
// side navigation); the floating tab bar; the "新建" pill on the todo tab.
// On opening it asks once about the first overdue task.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

class GlassTabBar;
class ModuleRail;
class MotionValue;
class TodoPill;
class TodoSegTabs;
class TodoBoard;
class TodoScheduleView;
class TodoTodayView;
class TovraGlassIconButton;
class TovraLabel;
class QStackedLayout;

class TodoPage : public QWidget {
    Q_OBJECT
public:
    explicit TodoPage(int initialTab = 0, QWidget* parent = nullptr);

    int tab() const { return m_tab; }
    int todoView() const { return m_todoView; }
    void switchTab(int index);
    void setTodoView(int view);
    bool isWide() const { return m_wide; }
    int switchCount() const { return m_switches; }
    bool entranceRunning() const;
    QCoro::Task<> openCreate();
    // The overdue question; runs once after the first show.
    QCoro::Task<> askOverdue();
    const QSet<QString>& askedOverdue() const { return m_asked; }

    TodoTodayView* todayView() const;
    // These build the tab or view when it is not built yet.
    QWidget* tabPage(int i) const;
    TodoScheduleView* schedulePage() const;
    TodoBoard* board() const;
    GlassTabBar* tabBar() const { return m_bar; }
    ModuleRail* rail() const { return m_rail; }
    TovraGlassIconButton* backButton() const { return m_back; }
    TovraLabel* titleLabel() const { return m_title; }
    TovraLabel* subtitleLabel() const { return m_subtitle; }
    TodoPill* createButton() const { return m_create; }
    TodoSegTabs* headerSegments() const { return m_headSegs; }
    TodoSegTabs* tabSegments() const { return m_tabSegs; }
    // The skeleton stands in until the planner has been read.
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
    QWidget* buildTab(int i);
    TodoTodayView* buildToday();
    TodoScheduleView* buildSchedule();
    QSet<int> m_tabBuilt;
    QStackedLayout* m_loadStack = nullptr;
    QWidget* m_skeleton = nullptr;

    int m_tab = 0;
    int m_todoView = 0;
    bool m_wide = false;
    int m_switches = 0;
    bool m_scopeWatched = false;
    bool m_askScheduled = false;
    QSet<QString> m_asked;
    QWidget* m_stackArea = nullptr;
    QWidget* m_topGap = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_tabSegRow = nullptr;
    QWidget* m_gap = nullptr;
    QStackedLayout* m_pages = nullptr;
    QStackedLayout* m_todoStack = nullptr;
    QList<QWidget*> m_tabPages;
    TodoTodayView* m_today = nullptr;
    TodoScheduleView* m_schedule = nullptr;
    TodoBoard* m_board = nullptr;
    GlassTabBar* m_bar = nullptr;
    ModuleRail* m_rail = nullptr;
    TovraGlassIconButton* m_back = nullptr;
    TovraLabel* m_title = nullptr;
    TovraLabel* m_subtitle = nullptr;
    TodoPill* m_create = nullptr;
    TodoSegTabs* m_headSegs = nullptr;
    TodoSegTabs* m_tabSegs = nullptr;
    MotionValue* m_fade = nullptr;
};
