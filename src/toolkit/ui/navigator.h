#pragma once
// Navigator: a stack of page routes with in-window popup routes (dialogs,
// sheets, menus, side panels) above them and an overlay layer above all.
// Every route has a name, arguments and a result the pusher can await.
// Transitions are painted from snapshots and run on the motion layer, so
// reduced motion makes them instant.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QEasingCurve>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>
#include <functional>

class Navigator;
class QPainter;

// One frame of a page route's transition, painted from pictures of the two
// pages.
struct PageTransitionFrame {
    QPixmap below;  // the page under the route
    QPixmap page;   // the route's own page
    QRectF area;    // the navigator's rectangle
    double t = 1;   // raw progress: 0 closed, 1 open
    bool closing = false;
};

// How popup content looks at one moment of its entry or exit.
struct PopupLook {
    double opacity = 1;
    double scale = 1;  // about the content's centre
    QPointF offset;    // logical pixels
    QPointF offsetFraction;  // of the content's own size
};

class Route : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Dialog, GeneralDialog, Sheet, Menu, SidePanel };
    // How the route's content enters and leaves. Pages follow the theme's
    // transitions: None shows them at once, Crisp is the crisp page route and
    // any other value the theme's standard page transition (its durations and
    // curves, not forwardMs/reverseMs, apply unless paintPage or
    // pageDurations is set).
    enum class Transition { Fade, SlideUp, SlideFromRight, Scale, Crisp, None };

    struct Options {
        QString name;
        QVariant arguments;
        Kind kind = Kind::Page;
        Transition transition = Transition::Fade;
        int forwardMs = 220;
        int reverseMs = 150;
        QEasingCurve curve = QEasingCurve(QEasingCurve::OutCubic);
        QEasingCurve reverseCurve = QEasingCurve(QEasingCurve::InCubic);
        // Pages: the theme's look over forwardMs / reverseMs.
        bool pageDurations = false;
        // Popups only.
        QColor barrierColor = QColor(0, 0, 0, 0x66);
        bool barrierDismissible = true;
        QString barrierLabel;
        // Where popup content sits; a sheet fills the width at the bottom,
        // a side panel the height at the right.
        Qt::Alignment alignment = Qt::AlignCenter;
        // A page that is not opaque lets the page below show through.
        bool opaque = true;
        // Popups: a blurred picture of what lies behind, taken when the popup
        // opens (and on resize), never per frame. Sigma in logical pixels.
        double backdropBlur = 0;
        // Popups: the content covers the whole area and places itself.
        bool fillArea = false;
        // Sheets: dragging the content down closes it; widest and tallest
        // the sheet gets (0: the full width; a fraction of the height).
        bool enableDrag = false;
        int maxWidth = 0;
        double maxHeightFactor = 0.92;
        // Sheets: the band at the top of the area they never reach into
        // (the window's title band).
        int topInset = 0;
        // The content at progress t (0: gone, 1: in place), read on every
        // frame. Without it popups fade; sheets and side panels slide.
        std::function<PopupLook(double t)> look;
        // Pages: paints every frame of the route's own transition instead of
        // the theme's, over forwardMs / reverseMs with raw (linear) progress.
        // It starts by drawing `below` over the whole area: the live pages
        // under the transition are not painted while it runs.
        std::function<void(QPainter&, const PageTransitionFrame&)> paintPage;
    };
    using Builder = std::function<QWidget*(Route&)>;

    Route(Options options, Builder builder);
    ~Route() override;

    const Options& options() const { return m_options; }
    QString name() const { return m_options.name; }
    QVariant arguments() const { return m_options.arguments; }
    Kind kind() const { return m_options.kind; }
    bool isPopup() const { return m_options.kind != Kind::Page; }
    QWidget* widget() const { return m_widget; }
    Navigator* navigator() const { return m_navigator; }
    bool isActive() const { return m_navigator != nullptr && !m_completed; }
    // Progress of a popup's entry or exit, 0..1 (1 at rest; pages: 1).
    double animationValue() const;
    // Whether a blurred picture of what lies behind is painted under it.
    bool hasBackdrop() const;

    // A page may veto maybePop (unsaved input, a running game).
    void setPopGuard(std::function<bool()> allowPop) { m_popGuard = std::move(allowPop); }
    bool allowsPop() const { return !m_popGuard || m_popGuard(); }

    bool isCompleted() const { return m_completed; }
    QVariant result() const { return m_result; }
    // Completes with the value the route was popped with (invalid when none).
    QCoro::Task<QVariant> waitForResult();

signals:
    void completed(const QVariant& result);

private:
    friend class Navigator;

// How popup content looks at one moment of its entry or exit.
struct PopupLook {
    double opacity = 1;
    double scale = 1;  // about the content's centre
    QPointF offset;    // logical pixels
    QPointF offsetFraction;  // of the content's own size
};
    void complete(const QVariant& result);

    Options m_options;
    Builder m_builder;
    QPointer<QWidget> m_widget;
    QWidget* m_host = nullptr;  // page widget or popup layer
    Navigator* m_navigator = nullptr;
    std::function<bool()> m_popGuard;
    bool m_completed = false;
    QVariant m_result;
    // Waiters resume through the promise's future, not a signal of the
    // route's own: a queued call to a route destroyed as it completes
    // would never arrive, and its waiter would never resume.
    QPromise<QVariant> m_done;
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<Route*(const QString& name, const QVariant& arguments)>;
    using ErrorViewBuilder = std::function<QWidget*(const QString& details)>;

    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // The app's root navigator, for code without a widget at hand.
    static Navigator* root();
    static void setRoot(Navigator* nav);
    // The navigator that holds a widget (nearest ancestor), else the root.
    static Navigator* of(const QWidget* w);

    void setRouteFactory(RouteFactory f) { m_factory = std::move(f); }
    void setErrorViewBuilder(ErrorViewBuilder b) { m_errorBuilder = std::move(b); }
    static void setDefaultErrorViewBuilder(ErrorViewBuilder b);

    Route* push(Route* route);
    // The route the factory makes for a name (a blank page without one).
    Route* routeNamed(const QString& name, const QVariant& arguments = {});
    // The page the factory's route for `name` builds, built for `route`: a
    // route that shows it with a transition of its own (a card morph).
    QWidget* buildNamedPage(Route& route, const QString& name, const QVariant& arguments = {});
    Route* pushNamed(const QString& name, const QVariant& arguments = {});
    QCoro::Task<QVariant> pushAndWait(Route* route);
    QCoro::Task<QVariant> pushNamedAndWait(const QString& name, const QVariant& arguments = {});
    // Pops the top route; never pops the last one.
    bool pop(const QVariant& result = {});
    bool canPop() const { return m_routes.size() > 1; }
    // Like pop, but asks the top route's pop guard first.
    bool maybePop(const QVariant& result = {});
    void replace(Route* oldRoute, Route* newRoute);
    Route* pushReplacement(Route* route, const QVariant& result = {});
    void removeRoute(Route* route, const QVariant& result = {});
    void popUntil(const std::function<bool(Route*)>& keep);
    void popToFirst() { popUntil([this](Route* r) { return r == m_routes.value(0); }); }

    Route* top() const { return m_routes.isEmpty() ? nullptr : m_routes.last(); }
    Route* topPage() const;
    // The route whose content holds w (w included), or null.
    Route* routeOf(const QWidget* w) const;
    const QList<Route*>& routes() const { return m_routes; }
    int popupCount() const;
    // A widget inside a popup (its content or a child) wants another size:
    // the popup is measured again and placed, growing or shrinking from its
    // anchor; one on its way in or out (or being dragged) keeps following
    // its progress. Widgets outside popups are left alone.
    void refit(const QWidget* content);

    // Always-on views above every route. A filling overlay covers the whole
    // navigator and should let mouse events through where it draws nothing.
    void addOverlay(QWidget* w, bool fill = true);
    bool isAnimating() const { return m_animations > 0; }

    // Closes the top popup (Esc).
    bool handleEscape();

signals:
    void didPush(Route* route, Route* previous);
    void didPop(Route* route, Route* previous);
    void didRemove(Route* route, Route* previous);
    void didReplace(Route* newRoute, Route* oldRoute);
    void stackChanged();
    // A route starts to open or close over ms, before any picture of it is
    // taken (shared-element flights hook in here). Closing: the route is
    // already off the stack.
    void transitionStarting(Route* route, bool opening, int ms);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QWidget* buildHost(Route* route);
    void layoutRoute(Route* route);
    void restack();
    void animatePage(QWidget* from, QWidget* to, Route* moving, bool forward, int ms, std::function<void()> done);
    void animatePopup(Route* route, bool forward, std::function<void()> done);
    void detach(Route* route, bool animate);
    // What the routes below `route` show, as one picture.
    QPixmap renderBelow(const Route* route);
    void refreshBackdrop(Route* route);
    // A moving popup paints a picture of what lies behind it; any change of
    // the stack (or of the size) drops the pictures and paints live again.
    void pictureBehind(Route* route, QWidget* host, bool closing);
    void dropPicturesBehind();

    QList<Route*> m_routes;
    QList<QPointer<QWidget>> m_overlays;
    QList<QPointer<QWidget>> m_leaving;  // routes and snapshots still animating out
    QList<bool> m_overlayFill;
    RouteFactory m_factory;
    ErrorViewBuilder m_errorBuilder;
    int m_animations = 0;
};

// Pops the nearest navigator when it can; otherwise pushes "/home".
void popOrHome(QWidget* context);
