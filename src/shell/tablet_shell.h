#pragma once
// The root shell's side navigation: the tablet sidebar (brand, the five tabs
// with a sliding highlight, search, the assistant, the account card) and the
// dual-screen rails (the shell's right rail, the back rail shown beside
// pushed pages, the recipe diary's rail), all built from one rail item.

#include "account/ui/account_avatar.h"
#include "widgets/pressable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class AppImage;
class MotionValue;
class TovraTabletSidebar;

// The stroke icon markup of a tab (0..4) as the side navigation draws it.
QString tovraTabIcon(int index);
QString tovraTabLabel(int index);
// The back arrow of back items and the module rail.
QString tovraBackArrowIcon();
QString tovraSparkleIcon();
// Counts from 100 on read "99+".
QString tovraBadgeText(int count);
int sidebarBadgeDiameter(int count);  // 20, 26 or 32
int railBadgeDiameter(int count);     // 14, 20 or 26

// One row of the sidebar: icon tile, label, then the badge or the dot.
class SidebarItem : public Pressable {
    Q_OBJECT
public:
    SidebarItem(const QString& label, const QString& icon, bool ownHighlight, QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    void setBadge(int count);
    int badge() const { return m_badge; }
    QString label() const { return m_label; }
    // The badge circle's diameter (0 without a count).
    int badgeDiameter() const { return m_badge >= 1 ? sidebarBadgeDiameter(m_badge) : 0; }
    QSize sizeHint() const override { return QSize(180, kRowHeight); }
    static constexpr int kRowHeight = 48;
    static constexpr int kStep = 56;  // row plus 8 below

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_label, m_icon;
    bool m_own;
    bool m_selected = false;
    int m_badge = 0;
    MotionValue* m_sel;  // 0..1, icon tile, label and dot
};

// The four tab rows with the highlight that slides behind them.
class SidebarNav : public QWidget {
    Q_OBJECT
public:
    SidebarNav(QList<SidebarItem*> items, int selected, QWidget* parent = nullptr);
    void setSelectedIndex(int i);
    int selectedIndex() const { return m_selected; }
    // Where the highlight is now.
    double highlightTop() const;
    double highlightOpacity() const;
    QList<SidebarItem*> items() const { return m_items; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QList<SidebarItem*> m_items;
    int m_selected = -1;
    MotionValue* m_top;
    MotionValue* m_opacity;
};

class TovraTabletSidebar : public QWidget {
    Q_OBJECT
public:
    explicit TovraTabletSidebar(int current = 0, QWidget* parent = nullptr);
    void setCurrentIndex(int i);
    int currentIndex() const { return m_current; }
    SidebarNav* nav() const { return m_nav; }
    SidebarItem* item(int tab) const;  // 0..4
    SidebarItem* searchItem() const { return m_search; }
    SidebarItem* assistantItem() const { return m_assistant; }
    Pressable* accountCard() const { return m_account; }
    Pressable* brand() const { return m_brand; }
    // The floating look (a desktop-wide window) or the plain one.
    bool isFloating() const { return m_floating; }
    QString accountName() const;
    QString accountStatus() const;
    static constexpr int kWidth = 208;

signals:
    void tabSelected(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    int m_current;
    bool m_floating;
    SidebarNav* m_nav = nullptr;
    QList<SidebarItem*> m_tabs;
    SidebarItem* m_search = nullptr;
    SidebarItem* m_assistant = nullptr;
    Pressable* m_brand = nullptr;
    Pressable* m_account = nullptr;
    TovraAccountAvatar* m_avatar = nullptr;
    class AccountText* m_accountText = nullptr;
};

// One round rail item with its label and badge.
class TovraDuoRailItem : public Pressable {
    Q_OBJECT
public:
    TovraDuoRailItem(const QString& label, const QString& icon, bool selected = false, int badge = 0,
                     QWidget* parent = nullptr);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    void setBadge(int count);
    int badge() const { return m_badge; }
    QString label() const { return m_label; }
    int badgeDiameter() const { return m_badge > 0 ? railBadgeDiameter(m_badge) : 0; }
    QSize sizeHint() const override { return QSize(72, kHeight); }
    QMarginsF bleed() const override;
    static constexpr int kHeight = 62;  // 58 and 4 below

protected:
    void paintContent(QPainter& p) override;

private:
    QString m_label, m_icon;
    bool m_selected;
    int m_badge;
    MotionValue* m_sel;
};

// The rails' panel: a 1 px line on the left edge over a transparent page.
class TovraRailPanel : public QWidget {
    Q_OBJECT
public:
    explicit TovraRailPanel(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

// Rail width: the larger of the right safe-area inset and 84.
double tovraRailWidth(double rightInset = 0);

class TovraDuoRightRail : public TovraRailPanel {
    Q_OBJECT
public:
    TovraDuoRightRail(int current, double topInset, QWidget* parent = nullptr);
    void setCurrentIndex(int i);
    void setTopInset(double inset);
    TovraDuoRailItem* item(int tab) const { return m_items.value(tab); }
    Pressable* avatarButton() const { return m_avatarButton; }

signals:
    void tabSelected(int index);

private:
    void relayoutInset();
    int m_current;
    double m_topInset;
    QList<TovraDuoRailItem*> m_items;
    Pressable* m_avatarButton = nullptr;
    TovraAccountAvatar* m_avatar = nullptr;
};

class TovraDuoBackRail : public TovraRailPanel {
    Q_OBJECT
public:
    TovraDuoBackRail(std::function<void()> back, double topInset, QWidget* parent = nullptr);
    TovraDuoRailItem* backItem() const { return m_back; }

private:
    TovraDuoRailItem* m_back;
};

// The back rail over the app content, shown while a page is pushed above the
// shell, no popup is open and the page is not the recipe diary ("cook").
class TovraDuoBackRailOverlay : public QWidget {
    Q_OBJECT
public:
    TovraDuoBackRailOverlay(QWidget* child, std::function<void()> back, QWidget* parent = nullptr);
    static bool railShown(int pageDepth, int popupCount, const std::optional<QString>& pageName);
    bool isRailShown() const;
    TovraDuoBackRail* rail() const { return m_rail; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void sync();
    QWidget* m_child;
    TovraDuoBackRail* m_rail;
};

struct TovraCookRailEntry {
    QString key;
    QString label;
    QString icon;
};

class TovraDuoCookRail : public QWidget {
    Q_OBJECT
public:
    TovraDuoCookRail(QList<TovraCookRailEntry> entries, const QString& currentKey, bool foodSheetOpen,
                     std::function<void(const QString&)> select, std::function<void()> back, double topInset,
                     QWidget* parent = nullptr);
    // The recipe diary's five sections.
    static QList<TovraCookRailEntry> diaryEntries();
    TovraDuoRailItem* item(const QString& key) const;
    TovraDuoRailItem* backItem() const { return m_back; }

private:
    QList<TovraCookRailEntry> m_entries;
    QList<TovraDuoRailItem*> m_items;
    TovraDuoRailItem* m_back;
};
