#pragma once
// The ambient mixer's page ("/velmor", titled 栖岚): VelmorPage starts the
// app-wide mixer after its first frame and hosts QueltHome, which draws the
// five pages (此刻, 专注, 声音, 收藏, 设置) with a bottom tab bar under 850
// wide, a side rail from 850 and the mix panel at the right from 1200. Every
// change to the mix goes to QueltController::instance() as a command
// through QueltHome::act, which reports a failure to the user.

#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <qcorotask.h>

#include "toolkit/notifier.h"
#include "velmor/quelt_home_rules.h"
#include "velmor/sound_catalog.h"

class GlassTabBar;
class MotionValue;
class QScrollArea;
class QueltController;
class QueltHome;
class QueltMixPanel;
class QueltPlayButton;
class QueltPomoTicker;
class QueltTopClock;
class TovraLabel;
class TovraTextField;

class VelmorPage : public QWidget {
    Q_OBJECT
public:
    explicit VelmorPage(QWidget* parent = nullptr);
    QueltHome* home() const { return m_home; }
    bool isPortrait() const;
    QWidget* appBar() const { return m_appBar; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();
    QueltHome* m_home = nullptr;
    QWidget* m_appBar = nullptr;
    QueltTopClock* m_clock = nullptr;
    QueltTopClock* m_clockCompact = nullptr;
};

class QueltHome : public QWidget {
    Q_OBJECT
public:
    explicit QueltHome(QWidget* parent = nullptr);
    ~QueltHome() override;

    QueltController& controller() const;

    // ---- frame
    int page() const { return m_page; }
    void setPage(int page);
    // The focus page; nothing when it is shown already.
    void openPage();
    // The library with the category filter reset to "全部".
    void openLibrary();
    QueltRules::Band band() const { return m_band; }
    bool isLandscape() const { return m_landscape; }
    void setLandscape(bool on);
    const QString& category() const { return m_category; }
    void setCategory(const QString& category);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    ValueNotifier<double>& scrollOffset() { return m_scroll; }
    bool miniPlayerShown() const;
    QWidget* miniPlayer() const { return m_mini; }
    GlassTabBar* tabBar() const { return m_tabBar; }
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* rightPanel() const { return m_right; }
    QWidget* pageWidget(int page) const;
    QWidget* currentPageWidget() const;
    QScrollArea* scrollOf(int page) const;
    bool switchRunning() const;

    // ---- commands
    QCoro::Task<bool> act(QString command, QVariantMap args = {});
    void toast(const QString& text);
    QCoro::Task<bool> setTrackVolume(QString id, int value);
    QCoro::Task<bool> setMasterVolume(int value);
    QCoro::Task<bool> saveMix();
    QCoro::Task<> timerSheet();
    QCoro::Task<> trackVolumeSheet(SoundSpec sound, double volume);
    QCoro::Task<> soundDetailSheet(SoundSpec sound);
    QCoro::Task<bool> guardSwitch();
    QCoro::Task<> loadScene(QueltRules::Scene scene);
    QCoro::Task<> loadFavorite(QVariantMap favorite, bool autoplay = true);
    QCoro::Task<> renameFavorite(QVariantMap favorite);
    QCoro::Task<> deleteFavorite(QVariantMap favorite);
    QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel);
    QCoro::Task<> importAudio();
    void breathe();

    // Rebuilds from the mixer (while shown).
    void refresh();
    int refreshCount() const { return m_refreshes; }

signals:
    void pageChanged(int page);
    void libraryFilterChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void relayout();
    void buildPages();
    QWidget* buildSidebar();
    QWidget* buildMiniPlayer();
    QWidget* buildLandscapeHeader();
    QWidget* wrapScroll(int page, QWidget* content);
    void syncNavigation();
    void syncLoading();
    void startSwitch(int from);
    void installAudioHook();

    int m_page = 0;
    QString m_category = QStringLiteral("全部");
    QString m_query;
    ValueNotifier<double> m_scroll{0.0};
    QueltRules::Band m_band = QueltRules::Band::narrow;
    bool m_landscape = false;
    int m_refreshes = 0;

    QWidget* m_sidebar = nullptr;
    QList<class QueltPressItem*> m_sideItems;
    QWidget* m_pomoSide = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_headerBrand = nullptr;
    QWidget* m_area = nullptr;
    QWidget* m_loading = nullptr;
    QList<QWidget*> m_pages;
    QList<QScrollArea*> m_scrolls;
    QWidget* m_right = nullptr;
    QueltMixPanel* m_rightPanel = nullptr;
    QWidget* m_mini = nullptr;
    TovraLabel* m_miniTitle = nullptr;
    TovraLabel* m_miniSub = nullptr;
    TovraLabel* m_miniTime = nullptr;
    QueltPlayButton* m_miniPlay = nullptr;
    GlassTabBar* m_tabBar = nullptr;
    MotionValue* m_switch = nullptr;
    class QueltSwitchEffect* m_effect = nullptr;

    class QueltHomeTab* m_homeTab = nullptr;
    class QueltLibraryTab* m_libraryTab = nullptr;
    class QueltFavoritesTab* m_favoritesTab = nullptr;
    QWidget* m_favoritesHead = nullptr;
};
