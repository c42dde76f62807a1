/*
 * Draws the pieces of the ZuZu chat: avatar, waiting indicator, attached picture, notice, send
 * button and message bubble. The small widgets look up the theme colours each time they paint, so
 * a skin change needs no more than a repaint. ZuzuBubble puts the avatar, picture and indicator
 * together with a text view, and its sync() pulls the current message state into them. Draft and
 * sharing buttons sit in a separate block that is thrown away and rebuilt when its key changes,
 * and their clicks go out through the callbacks in Actions.
 */
#include "assistant/ui/zuzu_chat_controls.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "assistant/zuzu_good_deed.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/tab_bar.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kZuzuSpinMs = 900;
const QString kZuzuPlane = u"<path d=\"M21 3 10 14\"/><path d=\"M21 3l-7 18-4-7-7-4 18-7z\"/>"_s;
const QString kZuzuBroken =
    u"<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"3\"/><path d=\"M3 15l5-5 4 4M14 12l2-2 5 5\"/><path d=\"M4 4l16 16\"/>"_s;

// Colours are not cached in these widgets, so update() is enough to pick up the new skin.
bool zuzuRepaintOn(QWidget* w, QEvent* e) {
    if (TovraContext::isSkinChange(e)) {
        w->update();
        return true;
    }
    return false;
}

// A rounded rectangle whose top corner on the speaker's side is small.
QPainterPath zuzuBubblePath(const QRectF& r, bool user) {
    const double small = AppRadii::xs();
    // The same value as ZuzuBubbleBox::surfaceRadius(); change both together, or the surface and
    // the drawn shape will disagree.
    const double big = AppRadii::inner() + 4;
    const double tl = user ? big : small;
    const double tr = user ? small : big;
    QPainterPath path;
    // Runs clockwise from the end of the top left curve. Each curve uses the rectangle's own
    // corner as its control point, so the path stays inside r.
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + tr);
    path.lineTo(r.right(), r.bottom() - big);
    path.quadTo(r.right(), r.bottom(), r.right() - big, r.bottom());
    path.lineTo(r.left() + big, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - big);
    path.lineTo(r.left(), r.top() + tl);
    path.quadTo(r.left(), r.top(), r.left() + tl, r.top());
    path.closeSubpath();
    return path;
}

}  // namespace

// ---------------------------------------------------------------- avatar

ZuzuAvatar::ZuzuAvatar(int diameter, QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    setAccessibleName(u"ZuZu"_s);
}

void ZuzuAvatar::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1 pixel outline, which is centred on the path, within
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(box.topLeft(), box.bottomRight());
    g.setColorAt(0, c.accentLt);
    g.setColorAt(1, ColorMath::withOpacity(c.accent, 0.35));
    p.setPen(QPen(ColorMath::withOpacity(c.accent, 0.35), 1));
    p.setBrush(g);
    p.drawEllipse(box);
    // The sparkle takes half the diameter: 14 pixels in the 28 pixel avatar beside a reply.
    const double s = 0.5 * width();
    AppIcon::paint(p, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s),
                   strokeSvg(ZuzuAvatarButton::sparklePath(), 2.0), c.accentInk);
}

bool ZuzuAvatar::event(QEvent* e) {
    zuzuRepaintOn(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- pending

ZuzuPendingIndicator::ZuzuPendingIndicator(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    m_spin = new MotionValue(this);
    m_spin->loop(kZuzuSpinMs);
    setAccessibleName(text);
}

QSize ZuzuPendingIndicator::sizeHint() const {
    const TovraTextStyle st = TovraContext::body(this, {.size = 12});
    const QSizeF t = TovraText::measure(m_text, st, -1, {.maxLines = 1, .wrap = false});
    // The spinner's 12 pixels and a gap of 8 make the 20 at which paintEvent starts the text. A
    // text 55.3 wide gives 56 + 20 = 76. Rounding up keeps the last glyph from being cut, and 18
    // is the least height.
    return QSize(int(std::ceil(t.width())) + 12 + 8, std::max(18, int(std::ceil(t.height()))));
}

void ZuzuPendingIndicator::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    paintTovraSpinner(p, QRectF(0, y - 6, 12, 12), c.accent, m_spin->value());
    TovraText::paint(p, QRectF(20, 0, width() - 20, height()), m_text, TovraContext::body(c, {.color = c.ink2, .size = 12}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

bool ZuzuPendingIndicator::event(QEvent* e) {
    zuzuRepaintOn(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- local image

ZuzuLocalImage::ZuzuLocalImage(const QString& dataUrl, int width, int height, QWidget* parent) : QWidget(parent) {
    setFixedSize(width, height);
    setAccessibleName(u"图片"_s);
    setDataUrl(dataUrl);
}

// Decodes what follows the first comma and does not look at the header before it. A missing comma
// or a single invalid Base64 character gives an empty array, not a partly decoded one.
QByteArray ZuzuLocalImage::bytesOf(const QString& dataUrl) {
    const qsizetype comma = dataUrl.indexOf(u',');
    if (comma < 0) return {};
    const auto decoded = QByteArray::fromBase64Encoding(dataUrl.mid(comma + 1).toLatin1(),
                                                        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return *decoded;
}

void ZuzuLocalImage::setDataUrl(const QString& dataUrl) {
    // Setting the same address again would only repeat the decoding. An empty one is let through,
    // so the very first call also runs to the end.
    if (dataUrl == m_url && !m_url.isEmpty()) return;
    m_url = dataUrl;
    QImage img;
    const QByteArray bytes = bytesOf(dataUrl);
    // Decoded once, at about 2.2 times the box, never at the picture's full size.
    if (!bytes.isEmpty() && img.loadFromData(bytes)) {
        // For the 178 pixel box of a bubble the target is 392. A picture 1000 wide is reduced to
        // that, while one 300 wide is kept as it is and not enlarged.
        const int target = int(std::lround(2.2 * width()));
        if (img.width() > target) img = img.scaledToWidth(target, Qt::SmoothTransformation);
    }
    // A picture that does not decode keeps the one already shown only while
    // the new one is still being read; here reading is done, so it goes.
    m_image = img;
    update();
}

void ZuzuLocalImage::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath clip;
    clip.addRoundedRect(box, AppRadii::small(), AppRadii::small());
    p.setClipPath(clip);
    // Covers an empty address, bad Base64 and an unknown picture format alike, since each leaves
    // m_image null. It also keeps the divisions below from meeting a zero size.
    if (m_image.isNull()) {
        p.fillRect(box, c.surface2);
        AppIcon::paint(p, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), strokeSvg(kZuzuBroken, 1.8), c.inkSoft);
        return;
    }
    // Cover: scale to fill, centre, crop.
    const double scale = std::max(box.width() / m_image.width(), box.height() / m_image.height());
    // Taking the larger ratio leaves no gap. A 392 by 392 picture in a 178 by 132 box is drawn at
    // 178 by 178, and the clip cuts 23 pixels off the top and the bottom.
    const QSizeF drawn(m_image.width() * scale, m_image.height() * scale);
    p.drawImage(QRectF(box.center().x() - drawn.width() / 2, box.center().y() - drawn.height() / 2, drawn.width(),
                       drawn.height()),
                m_image);
}

bool ZuzuLocalImage::event(QEvent* e) {
    zuzuRepaintOn(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- notice

ZuzuNotice::ZuzuNotice(const QString& text, Tone tone, QWidget* parent) : QWidget(parent), m_text(text), m_tone(tone) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int ZuzuNotice::heightForWidth(int w) const {
    const TovraTextStyle st = TovraContext::body(this, {.height = 1.4, .size = 12});
    // The 48 pixels taken off are left margin, icon, gap and right margin. paintEvent uses the
    // same sum: its text starts at 36 and is width() - 48 wide, with the 16 added below split into
    // 8 above and 8 under the text.
    const QSizeF t = TovraText::measure(m_text, st, w - 12 - 16 - 8 - 12, {.maxLines = 2});
    return int(std::ceil(t.height())) + 16;
}

// The height follows from the suggested width: at 320 the text has 272 pixels to wrap in, over two
// lines at most.
QSize ZuzuNotice::sizeHint() const { return QSize(320, heightForWidth(320)); }

void ZuzuNotice::paintEvent(QPaintEvent*) {
    const TovraColors c = TovraContext::c(this);
    const bool mint = m_tone == Tone::mint;
    const QColor fill = mint ? c.mintSoft : c.accentLt;
    const QColor line = mint ? c.mintLine : ColorMath::withOpacity(c.accent, 0.35);
    const QColor ink = mint ? c.mintInk : c.accentInk;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::small(), AppRadii::small());
    AppIcon::paint(p, QRectF(12, height() / 2.0 - 8, 16, 16), strokeSvg(ZuzuAvatarButton::sparklePath(), 2.0), ink);
    TovraText::paint(p, QRectF(36, 8, width() - 48, height() - 16), m_text,
                     TovraContext::body(c, {.color = ink, .height = 1.4, .size = 12, .weight = 500}),
                     {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 2});
}

bool ZuzuNotice::event(QEvent* e) {
    zuzuRepaintOn(this, e);
    return QWidget::event(e);
}

// ---------------------------------------------------------------- send button

ZuzuSendButton::ZuzuSendButton(QWidget* parent) : Pressable(parent) {
    setFixedSize(38, 38);
    setAccessibleName(u"发送"_s);
    setActive(true);
    // Radius 19 is half of the 38 pixel side, which makes the button's shape a circle.
    setStyle({.pressedScale = 0.94, .radius = 19, .hoverLift = 0, .hoverShadow = false});
    m_spin = new MotionValue(this);
}

void ZuzuSendButton::setBusy(bool on) {
    // A repeated call must not restart the spin, which would make the spinner jump back.
    if (on == m_busy) return;
    m_busy = on;
    if (on) m_spin->loop(kZuzuSpinMs);
    else m_spin->jumpTo(0);
    // The button is inactive for as long as it is busy, and becomes active again when the caller
    // ends the busy state.
    setActive(!on);
    update();
}

TovraShadows ZuzuSendButton::surfaceShadows() const {
    // The glow goes while the button is busy, in step with the paler fill in paintContent().
    return m_busy ? TovraShadows{} : AppShadows::glow(TovraContext::c(this));
}

void ZuzuSendButton::paintContent(QPainter& p) {
    const TovraColors c = TovraContext::c(this);
    const QRectF box = contentRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_busy ? ColorMath::withOpacity(c.accent, 0.55) : c.accent);
    p.drawEllipse(box);
    if (m_busy) {
        paintTovraSpinner(p, QRectF(box.center().x() - 8, box.center().y() - 8, 16, 16), c.onAccent, m_spin->value());
        return;
    }
    AppIcon::paint(p, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), strokeSvg(kZuzuPlane, 2.0), c.onAccent);
}

// ---------------------------------------------------------------- bubble

// The bubble's own surface: translucent white for ZuZu, accent for the user.
class ZuzuBubbleBox : public TovraSurface {
public:
    explicit ZuzuBubbleBox(bool user) : m_user(user) {}

protected:
    // Flat: a shadow would be cut at the row's edge inside the scrolling list.
    double surfaceRadius() const override { return AppRadii::inner() + 4; }
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // White at about 10 percent in a dark skin and 60 percent in a light one, so what lies
        // behind the bubble shows through. The user's bubble is opaque if the accent colour is.
        p.setBrush(m_user ? c.accent : QColor(255, 255, 255, c.dark ? 26 : 153));
        p.drawPath(zuzuBubblePath(contentRect(), m_user));
    }

private:
    bool m_user;
};

ZuzuBubble::ZuzuBubble(ZuzuMessage message, Actions actions, QWidget* parent)
    : QWidget(parent), m_message(std::move(message)), m_actions(std::move(actions)) {
    // The speaker is read once, here. It fixes the side, the colours and the object name, and
    // sync() does not look at it again.
    const bool user = m_message->isUser;
    setObjectName(user ? u"zuzu-user-bubble"_s : u"zuzu-reply-bubble"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_box = new ZuzuBubbleBox(user);
    m_boxLayout = new QVBoxLayout(m_box);
    m_boxLayout->setContentsMargins(14, 10, 14, 10);
    m_boxLayout->setSpacing(6);
    if (user) {
        // The fixed 40 pixels come on top of the stretch, so even a long message from the user
        // leaves a margin on the left.
        row->addSpacing(40);
        row->addStretch(1);
        row->addWidget(m_box, 0, Qt::AlignTop);
    } else {
        row->addWidget(new ZuzuAvatar(28), 0, Qt::AlignTop);
        row->addWidget(m_box, 0, Qt::AlignTop);
        row->addStretch(1);
    }
    // The picture is taken only at construction; sync() does not add or replace one later.
    if (user && m_message->imageUrl) {
        m_image = new ZuzuLocalImage(*m_message->imageUrl, 178, 132);
        m_boxLayout->addWidget(m_image);
    }
    m_pending = new ZuzuPendingIndicator(u"正在想想…"_s);
    m_boxLayout->addWidget(m_pending);
    // The style function gets the widget and looks up the colours itself, so it can be run again
    // after a skin change. It captures only the flag, not the bubble.
    m_text = new TovraTextView(QString(), [user](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = user ? c.onAccent : c.ink, .height = 1.7, .size = 13});
    });
    m_text->setObjectName(u"zuzu-bubble-text"_s);
    m_boxLayout->addWidget(m_text);
    sync();
}

QString ZuzuBubble::shownText() const { return m_text->text(); }

// The floor keeps the text readable in a very narrow window: a request for 80 still gives 120.
void ZuzuBubble::setMaxBubbleWidth(int w) { m_box->setMaximumWidth(std::max(120, w)); }

// Call this after the message has changed, as the bubble does not watch it. The indicator shows
// only while the message is pending without text; the first text replaces it even if the message
// is still pending. With no text and nothing pending, both are hidden.
void ZuzuBubble::sync() {
    const bool waiting = m_message->pending && m_message->text.isEmpty();
    m_pending->setVisible(waiting);
    m_text->setVisible(!waiting && !m_message->text.isEmpty());
    if (m_text->text() != m_message->text) m_text->setText(m_message->text);
    m_text->setAccessibleName(m_message->text);
    const QString key = extrasKey();
    // A change of text alone leaves the key as it is, so the buttons are not recreated under the
    // user's pointer.
    if (key != m_extrasKey) {
        m_extrasKey = key;
        rebuildExtras();
    }
}

// Joins the draft state, the number of drafts and, if there is a post, its state, in the form
// "1|2|post0". Discarding one of three drafts changes the count and so rebuilds the rows with
// fresh indices. Whatever else the extras come to depend on must also enter this key, or the old
// block stays on screen.
QString ZuzuBubble::extrasKey() const {
    QString key = QString::number(int(m_message->draftState)) + u'|' + QString::number(m_message->drafts.count());
    if (m_message->deedPost) key += u"|post"_s + QString::number(int(m_message->deedPost->state));
    return key;
}

void ZuzuBubble::rebuildExtras() {
    // A click on one of these buttons can lead back here through its callback, so the block must
    // not be deleted while its signal is still being handled. deleteLater() waits for the event
    // loop, and hiding it first keeps the old and new blocks from showing together.
    if (m_extras) {
        m_extras->hide();
        m_extras->deleteLater();
        m_extras = nullptr;
    }
    const ZuzuChatMessage& m = *m_message;
    const bool drafts = m.draftState == ZuzuDraftState::waiting || m.draftState == ZuzuDraftState::confirming;
    // A published post needs no button any more. Failed and publishing ones stay, for the retry
    // and the busy mark.
    const bool post = m.deedPost && m.deedPost->state != ZuzuDeedPost::State::published;
    if (!drafts && !post) return;
    // Created without a parent; adding it to m_boxLayout at the end hands it to the bubble's box,
    // which then owns it.
    m_extras = new QWidget;
    auto* col = new QVBoxLayout(m_extras);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(8);
    const bool busy = m.draftState == ZuzuDraftState::confirming;
    auto smallButton = [](const QString& label, TovraButtonStyle style, const QString& name) {
        auto* b = new TovraButton(label, style);
        b->setHeight(30);
        b->setObjectName(name);
        return b;
    };
    // The inner function runs later than this call, so it holds its own copy of the flag.
    auto softText = [](const QString& text, bool strong) {
        return new TovraTextView(text, [strong](const QWidget* w) {
            const TovraColors c = TovraContext::c(w);
            return TovraContext::body(c, {.color = strong ? c.ink : c.ink2, .height = 1.45, .size = 12,
                                          .weight = strong ? 500 : 400});
        });
    };
    if (drafts) {
        col->addWidget(softText(u"确认后才会记下："_s, false));
        for (const ZuzuDraftLine& line : ZuzuActions::draftLines(m.drafts)) {
            auto* card = new QWidget;
            card->setObjectName(u"zuzu-draft"_s);
            card->setAccessibleName(line.tag + u"："_s + line.label);
            auto* rows = new QVBoxLayout(card);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(4);
            auto* what = new QHBoxLayout;
            what->setSpacing(6);
            auto* tag = new TovraTextView(line.tag, [](const QWidget* w) {
                const TovraColors c = TovraContext::c(w);
                return TovraContext::body(c, {.color = c.accentInk, .height = 1.45, .size = 12, .weight = 600});
            }, {.maxLines = 1, .wrap = false});
            what->addWidget(tag, 0, Qt::AlignTop);
            what->addWidget(softText(line.label, true), 1, Qt::AlignTop);
            rows->addLayout(what);
            auto* h = new QHBoxLayout;
            h->setSpacing(6);
            h->addStretch(1);
            auto* yes = smallButton(u"记下"_s, TovraButtonStyle::accent, u"zuzu-draft-confirm"_s);
            yes->setAccessibleName(u"记下 "_s + line.label);
            // While the drafts are being confirmed, the two buttons of each row and the one that
            // discards all lose their handler, and the one that confirms all shows the busy mark.
            yes->setHasHandler(!busy);
            auto* no = smallButton(u"不要"_s, TovraButtonStyle::ghost, u"zuzu-draft-discard"_s);
            no->setAccessibleName(u"不要 "_s + line.label);
            no->setHasHandler(!busy);
            // Copied because line is gone when the loop moves on, long before a click. Feature and
            // index together tell the callback which draft is meant.
            const auto feature = line.feature;
            const int index = line.index;
            connect(yes, &Pressable::activated, this, [this, feature, index] {
                if (m_actions.confirm) m_actions.confirm(feature, index);
            });
            connect(no, &Pressable::activated, this, [this, feature, index] {
                if (m_actions.discard) m_actions.discard(feature, index);
            });
            h->addWidget(no, 0, Qt::AlignVCenter);
            h->addWidget(yes, 0, Qt::AlignVCenter);
            rows->addLayout(h);
            col->addWidget(card);
        }
        // With a single draft the buttons in its own row already do the same.
        if (m.drafts.count() > 1) {
            auto* all = new QWidget;
            auto* h = new QHBoxLayout(all);
            h->setContentsMargins(0, 2, 0, 0);
            h->setSpacing(8);
            h->addStretch(1);
            auto* none = smallButton(u"都不要"_s, TovraButtonStyle::outline, u"zuzu-drafts-discard"_s);
            none->setHasHandler(!busy);
            auto* every = smallButton(u"全部记下"_s, TovraButtonStyle::accent, u"zuzu-drafts-confirm"_s);
            every->setBusy(busy);
            connect(none, &Pressable::activated, this, [this] {
                if (m_actions.discardAll) m_actions.discardAll();
            });
            connect(every, &Pressable::activated, this, [this] {
                if (m_actions.confirmAll) m_actions.confirmAll();
            });
            h->addWidget(none);
            h->addWidget(every);
            col->addWidget(all);
        }
    }
    if (post) {
        const ZuzuDeedPost& d = *m.deedPost;
        // Shows the very text held in the post, so the user sees what will be public before
        // agreeing. Pictures are only mentioned, not shown.
        col->addWidget(softText(u"要公开发到社区吗？会发布为：\n"_s + d.text + (d.images.isEmpty() ? QString() : u"（含图片）"_s),
                                false));
        auto* h = new QHBoxLayout;
        h->setSpacing(8);
        h->addStretch(1);
        // After a failure the same button offers another try; both labels lead to the same publish
        // callback.
        auto* share = smallButton(d.state == ZuzuDeedPost::State::failed ? u"再试一次"_s : ZuzuGoodDeed::kShareLabel,
                                  TovraButtonStyle::mint, u"zuzu-deed-publish"_s);
        share->setBusy(d.state == ZuzuDeedPost::State::publishing);
        connect(share, &Pressable::activated, this, [this] {
            if (m_actions.publish) m_actions.publish();
        });
        h->addWidget(share);
        col->addLayout(h);
    }
    m_boxLayout->addWidget(m_extras);
}

// The row paints nothing of its own, so unlike the avatar it has nothing to repaint on a skin
// change.
bool ZuzuBubble::event(QEvent* e) { return QWidget::event(e); }
