#pragma once
// The mixer's 设置 tab: the default fade of new sleep timers, two notes on
// playback, the imported sounds with their total size, import and deletion,
// and the about texts. It keeps no state: it follows the mixer on every
// notification. queltSettingSection is the titled card the 专注 tab's
// records use too.

#include <QHash>
#include <QList>
#include <QWidget>

class QVBoxLayout;
class QueltHome;
class QueltPill;
class TovraLabel;

// A titled card: the bold title above the body.
QWidget* queltSettingSection(const QString& title, QWidget* body, const QString& objectName = {});
// An icon in the accent colour beside a bold title and a soft text.
QWidget* queltInfoRow(const QString& icon, const QString& title, const QString& text);

class QueltSettingsTab : public QWidget {
    Q_OBJECT
public:
    explicit QueltSettingsTab(QueltHome* home, QWidget* parent = nullptr);
    void sync();

    QueltPill* fadeButton(int seconds) const { return m_fades.value(seconds); }
    QString storageLine() const;
    QueltPill* importButton() const { return m_import; }
    // The rows of the imported sounds, in stored order.
    QList<QWidget*> localRows() const { return m_rows; }
    bool emptyHintShown() const;

private:
    void rebuildLocals();
    void askDelete(const QString& id, const QString& name);

    QueltHome* m_home;
    QHash<int, QueltPill*> m_fades;
    TovraLabel* m_storage = nullptr;
    QueltPill* m_import = nullptr;
    QWidget* m_empty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<QWidget*> m_rows;
    QString m_localsKey;
};
