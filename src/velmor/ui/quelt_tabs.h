#pragma once
// The pages of the mixer: 此刻 (the picture card, the main actions, the
// current mix and the scenes), 声音 (the library with search, category
// chips and the sound cards) and 收藏 (the saved mixes). 专注 and 设置 have
// files of their own (quelt_pomodoro_tab, quelt_settings_tab).

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "velmor/quelt_home_rules.h"

class QGridLayout;
class QHBoxLayout;
class QueltHome;
class QueltLazyBelowFold;
class QueltMixPanel;
class QueltPill;
class QueltPlayButton;
class QVBoxLayout;
class TovraLabel;
class TovraTextField;
class TovraWrap;

// A large bold title, the subtitle under it and an optional trailing view.
QWidget* queltPageHeading(const QString& title, const QString& subtitle, QWidget* trailing = nullptr);
// An 80 × 80 round tile with the icon, a bold title and a centred text.
QWidget* queltEmptyState(const QString& title, const QString& text, const QString& icon);

class QueltHeroPicture : public QWidget {
    Q_OBJECT
public:
    explicit QueltHeroPicture(QWidget* parent = nullptr);
    void setTexts(const QString& kicker, const QString& title, const QString& status);
    QString title() const { return m_title; }
    QString status() const { return m_status; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_kicker, m_title, m_status;
    QPixmap m_scaled;
};

class QueltHomeTab : public QWidget {
    Q_OBJECT
public:
    QueltHomeTab(QueltHome* home, QWidget* parent = nullptr);
    void sync();
    void setExtraWide(bool on);
    QueltHeroPicture* hero() const { return m_hero; }
    QueltPill* timerButton() const { return m_timer; }
    TovraLabel* caption() const { return m_caption; }
    QueltMixPanel* mixPanel() const { return m_mix; }
    QueltLazyBelowFold* sceneGrid() const { return m_scenes; }
    QList<QWidget*> sceneCards() const;
    int sceneColumns() const { return m_sceneColumns; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutScenes();
    QueltHome* m_home;
    QueltHeroPicture* m_hero = nullptr;
    QueltPill* m_timer = nullptr;
    QueltPlayButton* m_play = nullptr;
    QWidget* m_captionRow = nullptr;
    TovraLabel* m_caption = nullptr;
    QWidget* m_mixBlock = nullptr;
    TovraLabel* m_mixCount = nullptr;
    QueltMixPanel* m_mix = nullptr;
    QueltLazyBelowFold* m_scenes = nullptr;
    QWidget* m_sceneHost = nullptr;
    QList<QWidget*> m_sceneCards;
    int m_sceneColumns = 0;
};

class QueltSoundCard;

class QueltLibraryTab : public QWidget {
    Q_OBJECT
public:
    QueltLibraryTab(QueltHome* home, QWidget* parent = nullptr);
    void sync();
    TovraTextField* searchField() const { return m_search; }
    QStringList chipLabels() const;
    QWidget* chip(const QString& category) const;
    QStringList shownIds() const { return m_shown; }
    QWidget* card(const QString& id) const;
    int columns() const { return m_columns; }
    QWidget* importCard() const { return m_import; }
    QWidget* emptyView() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuildChips();
    void rebuildGrid();
    void rebuildEmpty();
    QueltHome* m_home;
    TovraTextField* m_search = nullptr;
    QueltPill* m_clear = nullptr;
    QWidget* m_chipRow = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QStringList m_chipNames;
    QString m_chipSelected;
    QHash<QString, QueltPill*> m_chips;
    QWidget* m_import = nullptr;
    QueltPill* m_importButton = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_emptyLayout = nullptr;
    QString m_emptyKey;
    QWidget* m_gridHost = nullptr;
    QGridLayout* m_grid = nullptr;
    QStringList m_shown;
    int m_columns = 0;
    QHash<QString, QueltSoundCard*> m_cards;
};

class QueltFavoritesTab : public QWidget {
    Q_OBJECT
public:
    QueltFavoritesTab(QueltHome* home, QWidget* parent = nullptr);
    void sync();
    QList<QWidget*> cards() const { return m_cards; }
    QueltPill* sortButton() const { return m_sortButton; }
    QWidget* list() const { return m_list; }
    // Hands the heading to the frame, which keeps it above the scroll view.
    QWidget* takeHeader();

private:
    QueltHome* m_home;
    QueltPill* m_sortButton = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_cards;
    QString m_key;
};
