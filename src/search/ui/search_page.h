#pragma once
// The full-page site search behind "/search": a back pill and the title, a
// card with the explanation, the search field and the keyboard hint, and a
// card of example areas.

#include <QWidget>

class GlobalSearch;
class QScrollArea;
class QVBoxLayout;

class SearchPage : public QWidget {
    Q_OBJECT
public:
    explicit SearchPage(QWidget* parent = nullptr);
    GlobalSearch* search() const { return m_search; }
    // The top padding: 48 from 700 px wide, else 24.
    static int topPadding(int width) { return width >= 700 ? 48 : 24; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    GlobalSearch* m_search = nullptr;
    QVBoxLayout* m_column = nullptr;
};
