#pragma once
// The mix panel of the mixer: in full (the right-hand panel from 1200 wide)
// with its header, count line, timer card, save button and closing line,
// or embedded in the 此刻 page's "当前声音" card. Track rows are kept per
// sound and updated in place, so a refresh never interrupts a drag.

#include <QWidget>

#include "toolkit/notifier.h"

class QueltHome;
class QueltLazyBelowFold;
class QueltPill;
class QueltPlayButton;
class QueltTile;
class QVBoxLayout;
class TovraLabel;
class TovraSlider;

class QueltTrackRow : public QWidget {
    Q_OBJECT
public:
    QueltTrackRow(QueltHome* home, const QString& id, QWidget* parent = nullptr);
    const QString& id() const { return m_id; }
    void sync(int volume);
    TovraSlider* slider() const { return m_slider; }
    QueltPill* volumeButton() const { return m_volume; }

private:
    QueltHome* m_home;
    QString m_id;
    int m_value = -1;
    QueltTile* m_tile = nullptr;
    TovraLabel* m_name = nullptr;
    QueltPill* m_volume = nullptr;
    TovraSlider* m_slider = nullptr;
};

class QueltMixPanel : public QWidget {
    Q_OBJECT
public:
    QueltMixPanel(QueltHome* home, bool embedded, ValueNotifier<double>* scroll, QWidget* parent = nullptr);
    void sync();
    bool isEmbedded() const { return m_embedded; }
    QList<QueltTrackRow*> rows() const;
    QueltLazyBelowFold* lazyPart() const { return m_lazy; }
    TovraSlider* masterSlider() const { return m_master; }
    QWidget* emptyHint() const { return m_empty; }
    TovraLabel* countLabel() const { return m_count; }
    TovraLabel* failureLabel() const { return m_failure; }

private:
    void rebuildRows();
    QueltHome* m_home;
    bool m_embedded;
    ValueNotifier<double>* m_scroll;
    QStringList m_ids;
    QList<QueltTrackRow*> m_first;
    QList<QueltTrackRow*> m_rest;
    QVBoxLayout* m_rows = nullptr;
    QWidget* m_restBox = nullptr;  // the rows after the second, when built at once
    QueltLazyBelowFold* m_lazy = nullptr;
    QWidget* m_empty = nullptr;
    TovraLabel* m_count = nullptr;
    TovraLabel* m_dirty = nullptr;
    TovraLabel* m_masterText = nullptr;
    TovraSlider* m_master = nullptr;
    QueltPlayButton* m_play = nullptr;
    TovraLabel* m_timerMain = nullptr;
    TovraLabel* m_timerSub = nullptr;
    TovraLabel* m_failure = nullptr;
};
