#pragma once
// The in-app web page's error view, outside the web engine module: the page
// covers its view with it when a page fails, and when the engine itself
// cannot start it is all that opens, so the app stays up and says why.

#include <QWidget>

class AccentButton;
class Pressable;
class TovraLabel;

class InAppWebErrorView : public QWidget {
    Q_OBJECT
public:
    explicit InAppWebErrorView(QWidget* parent = nullptr);
    void setReason(const QString& reason);
    QString reason() const;
    AccentButton* retryButton() const { return m_retry; }

signals:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    TovraLabel* m_text = nullptr;
    AccentButton* m_retry = nullptr;
};

// What the web route shows when the engine could not start: a back pill and
// the error view. 重试 tries the engine again; once it starts, the page
// itself takes the stand-in's place.
class InAppWebStandIn : public QWidget {
    Q_OBJECT
public:
    InAppWebStandIn(QString url, QString title, QString reason, QWidget* parent = nullptr);
    InAppWebErrorView* errorView() const { return m_error; }
    Pressable* backButton() const { return m_back; }
    // The page, once the engine started on a retry.
    QWidget* page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void retry();

    QString m_url, m_title;
    Pressable* m_back = nullptr;
    TovraLabel* m_heading = nullptr;
    InAppWebErrorView* m_error = nullptr;
    QWidget* m_page = nullptr;
};
