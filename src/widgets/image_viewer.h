#pragma once
// The full-screen image viewer: one or several pictures on black, paged by
// dragging, the arrow keys or the on-screen arrows (windows at least 720 px
// wide), a double click zooms x2.4 into the clicked point, the wheel and a
// pinch zoom between 1 and 4 while zoomed, dragging pans while zoomed; a
// click, the close button or Esc closes it. Every page is a hero, so the
// picture flies in from the thumbnail tagged the same way.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QTransform>
#include <QWidget>
#include <functional>

class AppImage;
class MotionValue;
class Pressable;
class QTimer;
class Route;
class TovraHero;

// One picture of the viewer, with its own zoom.
class TovraPhotoPage : public QWidget {
    Q_OBJECT
public:
    TovraPhotoPage(const QString& url, const QString& heroTag, int decodeWidth, QWidget* parent = nullptr);

    // The page's matrix, in its own coordinates (identity when not zoomed).
    QTransform matrix() const { return m_matrix; }
    void setMatrix(const QTransform& m);
    bool zoomed() const { return m_zoomed; }
    // A double tap: zooms x2.4 about the point (which stays in place), or back to 1.
    void toggleZoomAt(QPointF p);
    // The wheel and pinches while zoomed: scales about the point, the whole
    // scale kept within 1..4 and the picture covering the page.
    void zoomBy(double factor, QPointF at);
    void panBy(QPointF delta);
    void resetZoom();
    void setCurrent(bool on);

    AppImage* image() const { return m_image; }
    TovraHero* hero() const { return m_hero; }
    // Where the picture sits at rest (contain fit), in page coordinates.
    QRectF pictureRect() const;

    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 4;
    static constexpr double kDoubleTapScale = 2.4;

signals:
    void zoomChanged(bool zoomed);
    void tapped();
    // A drag of an unzoomed page: the pager follows it.
    void dragged(double dx);
    void dragEnded(double velocity);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;

private:
    void syncZoom();
    void placeHero();
    QTransform clamped(QTransform m) const;

    QWidget* m_stage;
    TovraHero* m_hero;
    AppImage* m_image;
    QTransform m_matrix;
    bool m_zoomed = false;
    bool m_current = false;
    QPointF m_pressAt, m_lastAt;
    qint64 m_lastT = 0;
    double m_speed = 0;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_afterDouble = false;
    QTimer* m_tapTimer;
};

class TovraImageViewer : public QWidget {
    Q_OBJECT
public:
    using TagOf = std::function<QString(int)>;

    TovraImageViewer(QStringList urls, int initial, TagOf tagOf, int decodeWidth, QWidget* parent = nullptr);

    // Pushes the viewer on the root navigator: see-through, barrier black at
    // 60 % (dark) or 40 % (light), 280 ms in and 200 ms out, fading on
    // ease-out-quint. Nothing opens without pictures.
    static Route* push(const QWidget* context, QStringList urls, int initial, TagOf tagOf, int decodeWidth);
    static QCoro::Task<> show(const QWidget* context, QStringList urls, int initial, TagOf tagOf, int decodeWidth);

    int count() const { return int(m_pages.size()); }
    int current() const { return m_current; }
    bool zoomed() const { return m_zoomed; }
    TovraPhotoPage* page(int i) const { return m_pages.value(i); }
    // One step back (-1) or on (+1): clears the zoom, pages over 260 ms.
    void go(int step);
    // Where the pager is, in pages (fractional while it moves).
    double pagerPosition() const;
    // The width of dot i now, 6 to 16 px.
    double dotWidth(int i) const;

    Pressable* previousButton() const { return m_prev; }
    Pressable* nextButton() const { return m_next; }
    QWidget* closeButton() const { return m_close; }
    QWidget* countPill() const { return m_pill; }
    QWidget* dots() const { return m_dots; }

    static constexpr int kArrowMinWidth = 720;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void closeViewer();
    void settleOn(int page);
    void placePages();
    void layoutChrome();
    void onDrag(double dx);
    void onDragEnd(double velocity);
    void setZoomed(bool on);

    QList<TovraPhotoPage*> m_pages;
    int m_current = 0;
    bool m_zoomed = false;
    MotionValue* m_pager;  // position in pages
    MotionValue* m_dot;    // 0 -> 1 from the previous dot to the current one
    int m_dotFrom = 0;
    double m_dragPages = 0;
    Pressable* m_prev = nullptr;
    Pressable* m_next = nullptr;
    QWidget* m_close = nullptr;
    QWidget* m_pill = nullptr;
    QWidget* m_dots = nullptr;
};
