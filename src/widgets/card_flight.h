#pragma once
// A card opens its feature as a page that grows out of the card and shrinks
// back into it on pop (openCardPage, the soft card-to-page transition), or a
// large preview that morphs out of a small card (showPreview). Both draw a
// picture of the card, taken once, never the live card per frame. With
// reduced motion the routes open and close at once.
//
// The calling pattern of a card:
//
//     const QRectF r = TovraCardFlight::rectOf(card);
//     if (r.width() > 0 && r.height() > 0)
//         TovraCardMorph::openCardPage(card, builder, "/ledger", TovraCardFlight::snapshotOf(card, r), r);
//     else
//         Navigator::root()->pushNamed("/ledger");

#include <QColor>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "toolkit/ui/navigator.h"

class QWidget;

struct TovraCardFlight {
    // The global rectangle of w once it has been laid out and shown; the
    // empty rectangle at the origin otherwise.
    static QRectF rectOf(const QWidget* w);
    // A picture of the global rectangle `rect` at twice the logical
    // resolution, taken from the nearest scroll viewport holding w (else its
    // window) and cropped to what that viewport shows. Null when nothing of
    // it shows, when the crop is under 2 pixels, or on any failure.
    static QImage snapshotNow(const QWidget* w, const QRectF& rect);
    // The same as a future, for openCardPage (ready at once: pictures are
    // taken on the UI thread).
    static QFuture<QImage> snapshotOf(const QWidget* w, const QRectF& rect);
};

// One frame of the soft card-to-page transition.
struct TovraSoftFrame {
    double background = 1;  // opacity of the surface box
    double page = 1;        // opacity of the page
    double pageDy = 0;      // fraction of the page height
    double pageScale = 1;
    double snapshot = 0;    // opacity of the card picture
    QRectF snapshotRect;
    double radius = 0;
    QColor shadowColor;
    QPointF shadowOffset;
    double shadowBlur = 0;
};

// One frame of the preview's card morph.
struct TovraMorphFrame {
    QRectF rect;  // of the morph surface
    double radius = 0;
    double shadowBlur = 0;  // offset (0, 10)
    double surface = 1;     // opacity of the morph surface
    double content = 1;     // opacity of the preview
    double contentScale = 1;
};

struct TovraCardMorph {
    using PageBuilder = std::function<QWidget*(Route&)>;
    using PreviewBuilder = std::function<QWidget*()>;

    // Waits at most 24 ms for the snapshot (not at all with reduced motion),
    // then pushes the page on the root navigator as a see-through page route
    // (300 ms in, 220 ms out) that grows out of cardRect; completes with the
    // page's result, invalid when context went away before the push. The
    // snapshot is released 800 ms after the page has closed.
    static QCoro::Task<QVariant> openCardPage(const QWidget* context, PageBuilder page, QString name,
                                              QFuture<QImage> snapshot, QRectF cardRect);
    // The push step on its own (tests, callers with a picture at hand).
    static Route* pushCardPage(const QWidget* context, PageBuilder page, const QString& name, QImage snapshot,
                               QRectF cardRect);

    // A preview of 0.88 x 0.72 of the window, centred, that morphs out of
    // cardRect (280 ms in, 200 ms out) over the barrier colour; a tap on it
    // or on the barrier closes it. Completes when it has closed.
    static QCoro::Task<> showPreview(const QWidget* context, QColor barrier, PreviewBuilder preview, QRectF cardRect);
    static Route* pushPreview(const QWidget* context, QColor barrier, PreviewBuilder preview, QRectF cardRect);
    static QRectF previewTarget(const QSizeF& screen);

    // The looks at raw progress t (0 closed, 1 open); `closing` reads the
    // reverse curves. Rectangles are in the navigator's coordinates.
    static TovraSoftFrame softFrameAt(double t, bool closing, const QRectF& card, bool dark);
    static TovraMorphFrame morphFrameAt(double t, bool closing, const QRectF& card, const QRectF& target);

    // Card pictures held right now (released 800 ms after their page closed).
    static int heldSnapshots();
};
