#pragma once
// The cover crop dialog: the picked picture in a square frame, dragged and
// zoomed (1 to 4 times) so that it always covers the frame, with thirds
// guides; "完成" cuts the square it shows out of the full-resolution picture
// and hands back a JPEG of 400 to 1200 pixels a side.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

#include "cook/cover_crop.h"
#include "widgets/pan_zoom_view.h"

class AccentButton;
class Pressable;

// The frame's view: the picture laid out to cover the frame at zoom 1, kept
// covering it whatever the pan and zoom; the guides painted over it.
class CookCropView : public TovraPanZoomView {
    Q_OBJECT
public:
    CookCropView(QImage preview, double frame, CoverCrop::Fit fit, QWidget* parent = nullptr);
    // Zoom 1, the picture centred.
    void reset();
    QSize sizeHint() const override { return QSize(int(m_frame), int(m_frame)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void paintScene(QPainter& p) override;
    void paintOver(QPainter& p) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void keepCovered();

    QImage m_preview;
    double m_frame;
    CoverCrop::Fit m_fit;
    bool m_clamping = false;
};

class CookCoverCropDialog : public QWidget {
    Q_OBJECT
public:
    // windowWidth sizes the frame once (the window's width less 76, 200..330).
    CookCoverCropDialog(const QByteArray& bytes, double windowWidth, QWidget* parent = nullptr);

    bool decoded() const { return !m_image.isNull(); }
    double frame() const { return m_frame; }
    const CoverCrop::Fit& fit() const { return m_fit; }
    CookCropView* view() const { return m_view; }
    // The square the frame shows now, in picture pixels.
    CoverCrop::Cut currentCut() const;
    bool busy() const { return m_busy; }
    Pressable* doneButton() const;
    Pressable* cancelButton() const { return m_cancel; }
    Pressable* resetButton() const { return m_reset; }
    // Cuts, encodes and closes with the JPEG; a failure keeps it open.
    void done();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QImage m_image;
    double m_frame = 280;
    CoverCrop::Fit m_fit;
    CookCropView* m_view = nullptr;
    AccentButton* m_done = nullptr;
    Pressable* m_cancel = nullptr;
    Pressable* m_reset = nullptr;
    bool m_busy = false;
};

// The cropped JPEG, or none when the user left the dialog.
QCoro::Task<std::optional<QByteArray>> showCoverCrop(QWidget* context, QByteArray bytes);
