#pragma once
// The home background views. TovraBlendImage draws one background picture
// (sharp or soft, covering, in a card frame or scaled down) over the page
// colour; TovraAmbientBackground shows the process-wide choice of
// AmbientBackgroundState, cross-fades between pictures and lays its veils
// over them. Every decode happens on workers (BlendImageState); these views
// only paint finished images.

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "home_background/blend_image_state.h"
#include "theme/tokens.h"

class MotionValue;

struct BlendParams {
    QString url;
    QString asset;                     // wins over url
    std::optional<QByteArray> bytes{}; // wins over both
    QString bytesKey{};                // identity of the bytes (cache key)
    bool cover = false;
    bool cardFrame = false;            // a centred 3:4 frame when not cover
    bool soft = false;
    std::optional<double> tint{};
    std::optional<QColor> tintColor{};  // the page colour when none
};

// One picture with its loading; painted by its owner.
class BlendLayer : public QObject {
    Q_OBJECT
public:
    explicit BlendLayer(const BlendParams& params, QObject* parent = nullptr);
    ~BlendLayer() override;

    void setParams(const BlendParams& params);
    const BlendParams& params() const { return m_params; }
    // The key it draws by: asset, else url, else the time-of-day asset.
    QString sourceKey() const;
    const std::optional<BgInfo>& info() const { return m_info; }
    // The picture has arrived (sharp) or the soft copy exists (soft).
    bool hasPicture() const;

    // Fills box with the page colour and draws the picture over it.
    void paint(QPainter& p, const QRectF& box, const TovraColors& colors) const;
    // Where the sharp picture ends on a window of this size; none until
    // the facts are known.
    std::optional<double> bottomEdgeFor(const QSizeF& window) const;

signals:
    void changed();

private:
    void restart();
    QCoro::Task<> loadSharp(int generation);
    QCoro::Task<> loadSoftBytes(int generation);
    void setImage(const QImage& image, const QString& cacheKey);
    void unpin();

    BlendParams m_params;
    std::optional<BgInfo> m_info;
    QImage m_image;
    QString m_pinned;
    int m_generation = 0;
};

class TovraBlendImage : public QWidget {
    Q_OBJECT
public:
    explicit TovraBlendImage(const BlendParams& params, QWidget* parent = nullptr);
    void setParams(const BlendParams& params);
    BlendLayer* layer() const { return m_layer; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    void reportBottomEdge();
    BlendLayer* m_layer;
};

struct AmbientParams {
    bool veil = false;
    bool darkVeil = false;  // the dark veil in the light theme too
    double darkDim = 0;     // extra black in the dark theme, 0..1
    bool cover = false;
    bool cardFrame = false;
    bool soft = false;
    std::optional<double> tint{};
    std::optional<QColor> tintColor{};
};

class TovraAmbientBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFadeMs = 500;

    explicit TovraAmbientBackground(const AmbientParams& params = {}, QWidget* parent = nullptr);
    ~TovraAmbientBackground() override;

    void setParams(const AmbientParams& params);
    const AmbientParams& params() const { return m_params; }
    // The picture shown now (and the one fading out, while it fades).
    BlendLayer* current() const { return m_current; }
    BlendLayer* previous() const { return m_previous; }
    double fade() const;
    bool isReady() const { return m_ready; }
    QString identityKey() const { return m_identity; }

    // The veil and dim layers over the picture, in paint order.
    struct Layer {
        enum Kind { Gradient, Fill } kind = Fill;
        QColor colors[3];
    };
    static QList<Layer> veilLayers(const AmbientParams& params, bool darkTheme);

    // Paints only inside the path (anti-aliased), e.g. behind a panel with
    // rounded corners; none paints everywhere.
    void setClipPath(const std::optional<QPainterPath>& path);

    // Page backgrounds (TovraBackground) draw the ambient picture through
    // this: covering, without veils, with their own dim layer.
    static void installPageSource();

    // The painted picture is kept between frames (a scroll over it is a
    // copy). The revision changes whenever it may have changed; while a
    // cross-fade runs it changes on every frame and nothing is kept.
    quint64 pictureRevision() const { return m_revision; }
    bool isSettled() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent* e) override;

private:
    QCoro::Task<> pick();
    void onRevision();
    void rebuild();
    BlendParams blendParams() const;
    void reportBottomEdge();
    void paintPicture(QPainter& p, const QRectF& box, const TovraColors& colors) const;
    void invalidate();

    struct CacheKey {
        QSize size;
        qreal dpr = 0;
        QRgb bg = 0;
        bool dark = false;
        bool picture = false;
        bool operator==(const CacheKey&) const = default;
    };
    QImage m_cache;
    CacheKey m_cacheKey;
    bool m_cacheValid = false;
    quint64 m_revision = 0;

    AmbientParams m_params;
    std::optional<QPainterPath> m_clipPath;
    BlendLayer* m_current = nullptr;
    BlendLayer* m_previous = nullptr;
    MotionValue* m_fade = nullptr;
    QString m_identity;
    bool m_ready = false;
};
