#include "account/ui/qr_login_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "account/ui/auth_icons.h"
#include "services/qr_code.h"
#include "theme/shadow_painter.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

// The white square: a spinner while creating, an outline after a failed
// creation, else the code.
class QrBox : public QWidget {
public:
    explicit QrBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("qrBox"));
        setFixedSize(184 + 16, 184 + 16);  // room for the shadow
        m_spinner = new TovraSpinner(22, this);
        m_spinner->move(width() / 2 - 11, height() / 2 - 11);
    }
    void set(const QImage& code, bool hasId, bool loading, bool failed) {
        m_code = code;
        m_hasId = hasId;
        m_loading = loading;
        m_failed = failed;
        m_spinner->setVisible(!hasId && loading);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const QRectF box(8, 8, 184, 184);
        const double r = AppRadii::inner();
        if (!c.dark) TovraShadowPainter::paint(p, box, r, AppShadows::card(c));
        p.setBrush(Qt::white);
        p.setPen(QPen(c.line, 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const QRectF inner = box.adjusted(12, 12, -12, -12);
        if (m_hasId) {
            if (m_code.isNull()) {
                const TovraTextStyle st = TovraContext::body(c, {.color = c.danger, .size = 13});
                TovraText::paint(p, inner, QStringLiteral("二维码生成失败"), st, {.alignment = Qt::AlignCenter});
            } else {
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                p.drawImage(inner, m_code);
            }
        } else if (!m_loading) {
            AppIcon::paint(p, QRectF(box.center() - QPointF(18, 18), QSizeF(36, 36)), strokeSvg(AuthIcons::qr, 1.6),
                           c.inkSoft);
        }
    }

private:
    QImage m_code;
    bool m_hasId = false, m_loading = true, m_failed = false;
    TovraSpinner* m_spinner;
};

QrLoginView::QrLoginView(std::function<void()> onConfirmed, QrLoginController::Ops ops, bool driveTimers,
                         QWidget* parent)
    : QWidget(parent), m_ctl(new QrLoginController(std::move(ops), driveTimers, this)) {
    setObjectName(QStringLiteral("qrLoginView"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_box = new QrBox(this);
    col->addWidget(m_box, 0, Qt::AlignHCenter);
    col->addSpacing(6);
    m_status = new TovraLabel(QString(), TovraLabel::body(13), this);
    m_status->setObjectName(QStringLiteral("qrStatus"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    col->addWidget(m_status);
    col->addSpacing(8);

    m_hint = new QWidget(this);
    auto* hcol = new QVBoxLayout(m_hint);
    hcol->setContentsMargins(0, 0, 0, 0);
    hcol->setSpacing(4);
    auto* hrow = new QHBoxLayout;
    hrow->setSpacing(6);
    hrow->addStretch();
    hrow->addWidget(new AppIcon(AuthIcons::scan, 14, std::nullopt, m_hint));
    hrow->addWidget(new TovraLabel(QStringLiteral("打开 Tovra App →「我的」→「扫一扫」"), TovraLabel::body(11), m_hint));
    hrow->addStretch();
    hcol->addLayout(hrow);
    m_countdown = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.ink2; }), m_hint);
    m_countdown->setObjectName(QStringLiteral("qrCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    hcol->addWidget(m_countdown);
    col->addWidget(m_hint);

    m_refresh = new TovraButton(QString(), TovraButtonStyle::surface, this);
    m_refresh->setObjectName(QStringLiteral("qrRefresh"));
    m_refresh->setIcon(AuthIcons::refresh);
    m_refresh->setHeight(36);
    col->addWidget(m_refresh, 0, Qt::AlignHCenter);
    connect(m_refresh, &Pressable::activated, m_ctl, [this] { m_ctl->create(); });

    connect(m_ctl, &QrLoginController::changed, this, &QrLoginView::refresh);
    connect(m_ctl, &QrLoginController::confirmed, this, [onConfirmed] {
        if (onConfirmed) onConfirmed();
    });
    refresh();
    m_ctl->create();
}

QrLoginView::~QrLoginView() { m_ctl->stop(); }

void QrLoginView::refresh() {
    const auto id = m_ctl->id();
    if (id && m_codeFor != *id) {
        m_codeFor = *id;
        m_code = qrCodeImage(m_ctl->payload(), 160 * 2, 0);
    } else if (!id) {
        m_codeFor.clear();
    }
    m_box->set(m_code, id.has_value(), m_ctl->loading(), m_ctl->status() == QLatin1String("error"));
    m_status->setText(m_ctl->statusLine());
    const auto tone = m_ctl->statusTone();
    m_status->setStyleFn([tone](const TovraColors& c) {
        switch (tone) {
        case QrLoginController::Tone::Confirmed:
            return TovraContext::body(c, {.color = c.accentInk, .size = 13, .weight = 700});
        case QrLoginController::Tone::Danger: return TovraContext::body(c, {.color = c.danger, .size = 13, .weight = 700});
        case QrLoginController::Tone::Soft: return TovraContext::body(c, {.color = c.ink2, .size = 13});
        case QrLoginController::Tone::Ink: break;
        }
        return TovraContext::body(c, {.size = 13, .weight = 700});
    });
    const bool pending = m_ctl->status() == QLatin1String("pending");
    m_hint->setVisible(pending);
    m_countdown->setText(QStringLiteral("有效期 ") + m_ctl->countdown());
    const QString label = m_ctl->refreshLabel();
    m_refresh->setVisible(!label.isEmpty());
    if (!label.isEmpty()) {
        m_refresh->setLabel(label);
        m_refresh->setAccessibleName(label);
    }
}

bool QrLoginView::event(QEvent* e) {
    if (e->type() == TovraContext::skinChangeEvent()) update();
    return QWidget::event(e);
}
