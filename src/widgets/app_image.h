#pragma once
// AppImage: a remote picture read through the image store (memory, disk,
// shared in-flight loads, then the network), decoded on a worker at the
// decode width and kept in the decoded-image cache. A picture the cache
// already holds shows at once; any other fades in over 200 ms once it is
// fully decoded. A new source keeps the old picture until the new one is
// ready, and the result of a replaced load never shows. When the store
// cannot deliver, the picture is fetched directly once more; a failure
// shows the error view (or nothing).

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class MotionValue;

class AppImage : public QWidget {
    Q_OBJECT
public:
    enum class Fit { cover, contain };
    enum class Phase { empty, loading, shown, failed };
    // A view for an error ("empty" for an empty source, else what failed).
    using ErrorBuilder = std::function<QWidget*(const QString& error)>;

    // Set the decode width, placeholder and error view first, then the source.
    explicit AppImage(QWidget* parent = nullptr);
    ~AppImage() override;

    void setSource(const QString& url);
    QString source() const { return m_source; }
    void setFit(Fit f);
    // Pixels wide to decode at (never enlarged); the full size when unset.
    void setDecodeWidth(std::optional<int> w);
    // Shown while a load runs and no earlier picture is on show; owned.
    void setPlaceholder(QWidget* w);
    void setErrorBuilder(ErrorBuilder b);

    Phase phase() const { return m_phase; }
    // The picture on show (null when none).
    QImage image() const { return m_image; }
    // The URL of the picture on show.
    QString shownSource() const { return m_shownSource; }
    double opacity() const;
    QWidget* errorView() const { return m_errorView; }
    QWidget* placeholder() const { return m_placeholder; }

    // The decoded-cache key of a URL at a decode width (0: full size).
    static QString cacheKey(const QString& url, int width);
    // Decodes bytes on the calling thread: orientation applied, at most
    // `width` wide (0: full size), null when they are no picture.
    static QImage decode(const QByteArray& bytes, int width);
    // Warms the store and the decoded cache for pictures about to show, at
    // `width`. Never fails; stops early once context is gone.
    static QCoro::Task<> precache(const QWidget* context, QStringList urls, int width = 540);

signals:
    void shown();
    void failed();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QCoro::Task<> load(int generation, QString url, int width);
    void showImage(const QImage& image, const QString& url, bool fade);
    void fail(const QString& error);
    void syncChildren();
    void unpin();

    QString m_source;
    QString m_shownSource;
    QString m_pinned;
    Fit m_fit = Fit::cover;
    std::optional<int> m_decodeWidth;
    Phase m_phase = Phase::empty;
    bool m_started = false;
    QImage m_image;
    int m_generation = 0;
    MotionValue* m_fade = nullptr;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_errorView;
    ErrorBuilder m_errorBuilder;
};
