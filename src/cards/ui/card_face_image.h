#pragma once
// CardFaceImage: the one view of a card face's picture. It reads, in order,
// the app asset of an asset face, the copy of a storage face shipped with
// the app, the image store's copy (memory, then disk), then the storage
// itself; when all fail it keeps the placeholder (a surface2 box with the
// sparkle in inkSoft), reporting nothing. Pictures decode on a worker at the
// decode width into the decoded-image cache: one found there shows at once,
// any other fades in over 260 ms. A new face keeps the old picture on show
// until its own is ready. Optional: a corner radius, a colour matrix and an
// opacity for the picture (locked tiles, muted days). Other views that paint
// a face themselves (a turning card, a zoom) call paintInto().

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

#include "cards/card_catalog.h"
#include "theme/tokens.h"
#include "toolkit/color_matrix.h"

class MotionValue;

class CardFaceImage : public QWidget {
    Q_OBJECT
public:
    enum class Origin { none, asset, bundled, cache, remote };
    enum class Phase { empty, loading, shown, failed };

    explicit CardFaceImage(QWidget* parent = nullptr);
    CardFaceImage(const CardFace& face, int decodeWidth, std::optional<double> radius = std::nullopt,
                  QWidget* parent = nullptr);
    ~CardFaceImage() override;

    // Set the decode width first; a face equal to the one set does nothing.
    void setDecodeWidth(int w) { m_width = std::max(1, w); }
    void setFace(const std::optional<CardFace>& face);
    void setBorderRadius(std::optional<double> r);
    void setColorMatrix(std::optional<ColorMatrix> m);
    std::optional<ColorMatrix> colorMatrix() const { return m_matrix; }
    void setImageOpacity(double o);

    std::optional<CardFace> face() const { return m_face; }
    Phase phase() const { return m_phase; }
    Origin origin() const { return m_origin; }
    // The decoded picture on show (null while none), before the matrix.
    QImage image() const { return m_image; }
    double fade() const;

    // The look of the view (placeholder, picture, fade) drawn into box.
    void paintInto(QPainter& p, const QRectF& box) const;
    // Off: the placeholder is the bare surface (a lock or a mark of the caller goes there).
    void setPlaceholderIcon(bool on) { m_placeholderIcon = on; }
    static void paintPlaceholder(QPainter& p, const QRectF& box, const TovraColors& c);

    // Where a face's picture is read from: ":/assets/..." for an asset face
    // or a shipped copy, else the storage URL.
    static QString sourceOf(const CardFace& face);
    // The shipped copy of a storage face (":/assets/cards/<file>"), empty when none ships.
    static QString bundledPath(const CardFace& face);
    struct Loaded {
        QImage image;
        Origin origin = Origin::none;
    };
    // Reads and decodes one face at a width, through the decoded cache.
    static QCoro::Task<Loaded> load(CardFace face, int width);

    static constexpr int kFadeMs = 260;
    static const QString& sparkleIcon();

signals:
    // The picture, the phase or the fade changed (views painting through paintInto repaint).
    void updated();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    QCoro::Task<> start(int generation, CardFace face, int width);
    void showPicture(const QImage& image, Origin origin, bool fade);
    const QImage& filtered() const;
    void unpin();

    std::optional<CardFace> m_face;
    int m_width = 320;
    std::optional<double> m_radius;
    std::optional<ColorMatrix> m_matrix;
    double m_opacity = 1;
    bool m_placeholderIcon = true;
    Phase m_phase = Phase::empty;
    Origin m_origin = Origin::none;
    QImage m_image;
    mutable QImage m_filtered;
    mutable bool m_filterDirty = true;
    QString m_pinned;
    int m_generation = 0;
    MotionValue* m_fade;
};
