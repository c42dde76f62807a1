#pragma once
// The memorial picture of a check-in volume ("纪念图"): 360 × 480 in a fixed
// palette whatever the theme, saved as a 1080 × 1440 PNG; and the sheet that
// previews it, offers one line of reflection, and saves or shares it.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "checkin/checkin_models.h"

class TovraButton;
class TovraLabel;
class TovraSwitch;

// Paints the picture at 360 × 480 logical pixels into p (already scaled to
// whatever size it is shown or exported at).
void paintCheckinPoster(QPainter& p, const CheckinVolume& volume, bool showExcerpt);

// The picture as the PNG the user saves: 1080 × 1440.
QImage renderCheckinPoster(const CheckinVolume& volume, bool showExcerpt);
QByteArray checkinPosterPng(const CheckinVolume& volume, bool showExcerpt);

class CheckinPosterSheet : public QWidget {
    Q_OBJECT
public:
    explicit CheckinPosterSheet(CheckinVolume volume, QWidget* parent = nullptr);
    bool ready() const { return m_ready; }
    bool busy() const { return m_busy; }
    bool showsExcerpt() const { return m_excerptOn; }
    TovraButton* saveButton() const { return m_save; }
    TovraButton* shareButton() const { return m_share; }
    TovraSwitch* excerptSwitch() const { return m_switch; }
    QSize sizeHint() const override;
    // The preview's box on screen (tests).
    QRect previewRect() const;

    // How long the faces may take to load before the sheet stops waiting.
    static constexpr int kPreloadLimitMs = 4000;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();
    QCoro::Task<> precache();
    // Busy on and the picture made; none (busy off, `failure` shown) without one.
    std::optional<QByteArray> beginExport(const QString& failure);
    QCoro::Task<> save();
    QCoro::Task<> share();

    CheckinVolume m_volume;
    QString m_excerpt;
    bool m_excerptOn = false;
    bool m_busy = false;
    bool m_ready = false;
    bool m_started = false;
    QWidget* m_preview = nullptr;
    TovraLabel* m_loading = nullptr;
    TovraSwitch* m_switch = nullptr;
    TovraButton* m_save = nullptr;
    TovraButton* m_share = nullptr;
};

// Opens the poster sheet; completes when it closes.
QCoro::Task<> showCheckinPoster(const QWidget* context, CheckinVolume volume);
