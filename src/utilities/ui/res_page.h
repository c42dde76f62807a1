#pragma once
// The resource library, the shell's fifth tab: a header, then the game mods,
// the small tools and the peripheral drivers in three cards. Rows open
// through openTovraResource and openTovraTool.

#include <QWidget>

class QScrollArea;
class QVBoxLayout;
class TovraStagger;

class ResPage : public QWidget {
    Q_OBJECT
public:
    explicit ResPage(bool inShell = false, QWidget* parent = nullptr);
    bool isWide() const;
    int columns() const;
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void relayout();
    bool m_inShell;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QList<class ResGrid*> m_grids;
};
