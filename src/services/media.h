#pragma once
// Pictures the user adds: pick one from the gallery, re-compress to a JPEG
// within a byte budget, and wrap bytes as a data URL for request bodies.
// Decoding and encoding run on workers; compression jobs run one at a time
// in the order they were asked for.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "toolkit/failure_text.h"

// A picture that cannot be read or a file that cannot be opened; message()
// is the text shown to the user.
class MediaException : public UserFacingError {
public:
    explicit MediaException(QString message);
    const QString& message() const { return m_message; }
    QString userMessage() const override { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// Asks the user for one picture file. The app's picker is the system's file
// dialog (services/ui/media_file_dialog.h, installed by main); tests put in
// their own.
class MediaPicker {
public:
    virtual ~MediaPicker() = default;
    // The chosen file's path, or nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickImageFile() = 0;
};


class MediaService {
public:
    static constexpr int kDefaultLimit = 358400;  // 350 KiB
    static constexpr int kMinQuality = 40;
    static constexpr int kQualityStep = 12;
    static constexpr int kMinShrinkSide = 640;

    // One picture from the gallery; the desktop has no camera source, so
    // `camera` changes nothing. A picture wider than maxDim comes back as a
    // JPEG of that width at `quality`; any other picture comes back as the
    // file's own bytes. nullopt when the user cancels or the file is empty.
    static QCoro::Task<std::optional<QByteArray>> pickImageBytes(int maxDim, int quality, bool camera = false);
    static QCoro::Task<std::optional<QString>> pickImageData(int maxDim, int quality, bool camera = false);

    // Upright JPEG whose longer side is at most maxDim and, where it can be,
    // at most `limit` bytes: first lower the quality, then shrink. Raises
    // MediaException("图片读取失败") for bytes that are not a picture.
    static QCoro::Task<QByteArray> compressCookImage(QByteArray bytes, int maxDim, int quality,
                                                     int limit = kDefaultLimit);

    // "data:<type>;base64,<Base64>" where the type is the one the bytes hold
    // (a PNG stays image/png); empty bytes give the JPEG prefix alone.
    static QString dataUrl(const QByteArray& bytes);
    static QString mimeTypeOf(const QByteArray& bytes);

    // The compression itself, synchronous (the queued worker runs this).
    struct Attempt {
        int width = 0;
        int height = 0;
        int quality = 0;
        qsizetype bytes = 0;
    };
    struct Result {
        bool ok = false;
        QByteArray jpeg;
        std::vector<Attempt> attempts;
    };
    static Result compress(const QByteArray& bytes, int maxDim, int quality, int limit);

    // The picker in use: the one a test set, else the default one.
    static MediaPicker& picker();
    static void setPickerForTests(std::unique_ptr<MediaPicker> picker);
    // Makes the default picker; without one, picking answers "cancelled".
    static void setDefaultPicker(std::function<std::unique_ptr<MediaPicker>()> make);
};
