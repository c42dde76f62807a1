#pragma once
// The account and settings screen ("设置"): profile, sign-out and account
// deletion (signed in only), theme, glass style, notifications, reduced
// motion, blocked users, the update check, version, legal documents and the
// operators' contacts. Shown as the left side panel (showMeSidebar) or as
// the "/me" page. Everything it shows comes from the app state.

#include <QCoro/QCoroTask>
#include <QVariant>
#include <QWidget>

// The account deletion row; the legal texts name it as the way to delete.
inline const QString kMeDeleteAccountTitle = QStringLiteral("注销账号（永久删除）");

class Pressable;
class QScrollArea;
class QVBoxLayout;
class Route;
class TovraSegmentedControl;
class TovraSwitch;
class MotionValue;

class MePage : public QWidget {
    Q_OBJECT
public:
    explicit MePage(bool asSidePanel = false, QWidget* parent = nullptr);
    bool asSidePanel() const { return m_asSidePanel; }

    // Rows by title, for the keyboard order and tests.
    Pressable* row(const QString& title) const;
    Pressable* profileCell() const;
    // The card that tells what is wrong with this device's data (hidden while all is saved).
    QWidget* dataStateCard() const;
    TovraSegmentedControl* themeSegments() const { return m_theme; }
    TovraSegmentedControl* glassSegments() const { return m_glass; }
    TovraSwitch* notificationSwitch() const { return m_notify; }
    TovraSwitch* reducedMotionSwitch() const { return m_reduce; }
    QString versionText() const { return m_version; }
    // "开发版" for "dev", else "v" and the version; empty stays empty.
    static QString versionLabel(const QString& version);
    // The theme row's icon for the current mode.
    static QString themeIcon(int modeIndex);
    QString currentThemeIcon() const;
    // Contact rows: title and value.
    static QList<QPair<QString, QString>> contacts();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void relayout();
    QCoro::Task<> setNotifications(bool on);
    QCoro::Task<> confirmLogout();
    QCoro::Task<> deleteAccount();
    QCoro::Task<> openKeptVersions();
    QCoro::Task<> openUnreadableRecords();
    QCoro::Task<> loadVersion();

    bool m_asSidePanel;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    class MeTitle* m_title = nullptr;
    QWidget* m_profileGroup = nullptr;
    QWidget* m_accountActions = nullptr;
    class DataStateCard* m_dataState = nullptr;
    class ProfileCell* m_profile = nullptr;
    class IconTile* m_themeTile = nullptr;
    TovraSegmentedControl* m_theme = nullptr;
    TovraSegmentedControl* m_glass = nullptr;
    TovraSwitch* m_notify = nullptr;
    TovraSwitch* m_reduce = nullptr;
    class SettingsRow* m_versionRow = nullptr;
    class SettingsRow* m_keptRow = nullptr;
    class SettingsRow* m_unreadableRow = nullptr;
    QWidget* m_keptGroup = nullptr;
    QWidget* m_unreadableGroup = nullptr;
    QString m_version;
    QList<Pressable*> m_rows;
};

// The side panel: slides in from the left over the current screen; a drag
// to the left closes it.
class MeSidebar : public QWidget {
    Q_OBJECT
public:
    explicit MeSidebar(QWidget* parent = nullptr);
    // Panel width for a window width.
    static double panelWidthFor(double windowWidth);
    // Whether a drag released at this value (0 open, -1 gone) with this
    // horizontal speed closes the panel.
    static bool closesOnRelease(double value, double velocity) { return value < -0.33 || velocity < -700; }
    QWidget* panel() const { return m_panel; }
    MePage* page() const { return m_page; }
    double dragValue() const;
    bool isFloating() const { return m_floating; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();
    bool m_floating;
    QWidget* m_panel = nullptr;
    MePage* m_page = nullptr;
    MotionValue* m_drag = nullptr;
    double m_width = 1;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    double m_startValue = 0;
    double m_lastX = 0;
    qint64 m_lastT = 0;
    double m_speed = 0;
};

// Pushes the side panel on the root navigator (route "/me"); completes when
// it closes.
Route* pushMeSidebar(const QWidget* context);
QCoro::Task<> showMeSidebar(const QWidget* context);
// The small dialog with the maker's tipping code.
QCoro::Task<> showAppreciationSheet(const QWidget* context);
