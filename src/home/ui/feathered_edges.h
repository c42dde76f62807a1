#pragma once
// A child drawn through a mask whose edges fade out over `feather` pixels
// inside a rounded rectangle. The mask is made once per size and pixel
// ratio, on the thread pool as soon as the size is known; the first picture
// waits for it, later sizes are only clipped to the rounded rectangle until
// theirs is done (and for good after a failed render).

#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class FeatheredEdges : public QWidget {
    Q_OBJECT
public:
    FeatheredEdges(QWidget* child, double radius, double feather = 14, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }
    bool hasMask() const { return !m_mask.isNull(); }
    bool failed() const { return m_failed; }
    const QImage& mask() const { return m_mask; }
    // The mask for a size and pixel ratio; null when it cannot be made.
    static QImage renderMask(const QSizeF& size, double dpr, double radius, double feather);
    // Tests: make the render fail.
    static std::function<bool()>& failRenderForTests();
    // The child's picture revision, none while it changes on every frame:
    // with it the masked picture is kept between frames.
    void setChildRevision(std::function<std::optional<quint64>()> revision) { m_childRevision = std::move(revision); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class FeatherEffect;
    void regen();
    void adoptJob();
    // Waits for the mask under way when it is of this size.
    void takeMask(const QSizeF& size, double dpr);
    static QImage featherMask(const QSizeF& size, double dpr, double radius, double feather);
    QPointer<QWidget> m_child;
    class FeatherEffect* m_effect;
    double m_radius, m_feather;
    QImage m_mask;
    QSizeF m_maskSize;
    double m_maskDpr = 1;
    QFuture<QImage> m_job;
    QSizeF m_jobSize;
    double m_jobDpr = 1;
    int m_jobGeneration = 0;
    bool m_jobRunning = false;
    bool m_masked = false;  // a picture was drawn through a mask
    bool m_failed = false;

    std::function<std::optional<quint64>()> m_childRevision;
    struct Kept {
        quint64 revision = 0;
        QRect childGeometry;
        QPoint offset;
        QRgb bg = 0;
        bool operator==(const Kept&) const = default;
    };
    Kept m_keptKey;
    QImage m_kept;
};
