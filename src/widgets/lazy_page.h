#pragma once
// TovraLazyPage: a page that must be loaded first. It calls the loader once,
// shows a loading view (a thin moving bar) until the page arrives, and an
// error view with "重新加载" when the load fails; each retry calls the
// loader again and shows the loading view meanwhile.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class TovraLazyPage : public QWidget {
    Q_OBJECT
public:
    // Resolves to the page (owned by the lazy page from then on) or throws.
    using Loader = std::function<QCoro::Task<QWidget*>()>;
    enum class State { loading, failed, ready };

    explicit TovraLazyPage(Loader loader, QWidget* parent = nullptr);

    State state() const { return m_state; }
    QWidget* page() const { return m_page; }
    QWidget* loadingView() const { return m_loading; }
    QWidget* errorView() const { return m_error; }
    int loadCount() const { return m_loads; }
    void retry();
    // The page inside a lazy page once it arrived, or w itself.
    static QWidget* contentOf(QWidget* w);

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> run(int generation);
    void setState(State s);

    Loader m_loader;
    State m_state = State::loading;
    int m_generation = 0;
    int m_loads = 0;
    QPointer<QWidget> m_page;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
};
