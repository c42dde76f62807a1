/*
 * Shows one community post as a card with its comments and an inline comment field, built from the
 * picture tiles and comment rows defined here. The constructor builds the widgets once; later
 * setPost() compares the new post with the old one and refreshes the parts that differ, and app
 * state changes filter the comments again. User actions leave through the CommunityCardHooks,
 * which may be empty and are tested before use. The draft (open flag, reply target, picture, clip,
 * recording, sending) lives in members, and code that changes it calls syncComposer() to show it.
 * Coroutines hold a QPointer and end if the card is gone after a wait.
 */
#include "community/ui/post_card.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "community/community_rules.h"
#include "community/ui/community_avatar.h"
#include "community/ui/community_dialogs.h"
#include "community/ui/community_icons.h"
#include "services/api.h"
#include "services/media.h"
#include "state/app_state.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/foldable_text.h"
#include "widgets/motion_views.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/voice_bubble.h"
#include "widgets/tovra_field.h"

namespace {

const QString kPostCardBin = QStringLiteral("<path d=\"M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4h6v3\"/>");
const QString kPostCardDots = QStringLiteral("<path d=\"M5 12h.01M12 12h.01M19 12h.01\" stroke-width=\"3\"/>");
const QString kPostCardHeart = QStringLiteral("<path d=\"M12 20s-7-4.4-7-10a4 4 0 0 1 7-2.6A4 4 0 0 1 19 10c0 5.6-7 10-7 10z\"/>");
// A whole SVG document, unlike the path fragments around it, so syncActions() passes it on without
// strokeSvg().
const QString kPostCardHeartFilled = QStringLiteral(
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path fill=\"#000\" "
    "d=\"M12 20.5s-7.5-4.6-7.5-10.5a4.3 4.3 0 0 1 7.5-2.9 4.3 4.3 0 0 1 7.5 2.9c0 5.9-7.5 10.5-7.5 10.5z\"/></svg>");
const QString kPostCardBubble = QStringLiteral("<path d=\"M4 5h16v11H9l-5 4z\"/>");
const QString kPostCardPicture = QStringLiteral(
    "<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/><path d=\"M3 16l5-5 4 4 3-3 6 6\"/><circle cx=\"15.5\" cy=\"9\" r=\"1.5\"/>");

constexpr int kPostCardGap = 6;

// One factory for all cards. The static inside the function is created on first use, so it does
// not depend on the order in which globals are set up. While it is empty, toggleRecord() falls
// back to a Qt timer.
std::function<std::unique_ptr<CommunityPollTimer>()>& postCardTickerFactory() {
    static std::function<std::unique_ptr<CommunityPollTimer>()> make;
    return make;
}
// Width divided by height for a post with a single picture: 300 wide gives 300 / 1.45 = 206.9,
// rounded to 207 high.
constexpr double kPostCardSingleRatio = 1.45;

TovraTextStyle postCardSoft(const QWidget* w, double size = 12) {
    const TovraColors c = TovraContext::c(w);
    return TovraContext::body(c, {.color = c.inkSoft, .height = 1.3, .size = size});
}

// A picture tile of a post or comment: the picture (or a flat pink box while
// it loads or when it fails) in a hero, under a see-through tap target that
// takes the focus and draws the ring.
class PostCardImageTap : public Pressable {
public:
    explicit PostCardImageTap(QWidget* parent) : Pressable(parent) {
        setStyle({.pressedScale = 1, .radius = 12, .hoverOverlay = QColor(255, 255, 255, 26), .hoverLift = 0,
                  .hoverShadow = false});
        setActive(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QStringLiteral("查看图片"));
    }
};

class PostCardImageTile : public QWidget {
public:
    PostCardImageTile(const QString& url, const QString& tag, int decodeWidth, QWidget* parent = nullptr)
        : QWidget(parent) {
        m_image = new AppImage;
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->setFit(AppImage::Fit::cover);
        m_image->setDecodeWidth(decodeWidth);
        m_image->setSource(url);
        m_hero = new TovraHero(tag, m_image, this);
        // Neither the picture nor its hero takes the mouse, so the tap target is the one part of
        // the tile that reacts.
        m_hero->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tap = new PostCardImageTap(this);
    }
    Pressable* tap() const { return m_tap; }

protected:
    // The tile has no layout, so its children are placed by hand on each resize.
    void resizeEvent(QResizeEvent*) override {
        m_hero->setGeometry(rect());
        m_image->setGeometry(m_hero->rect());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // Child widgets are not clipped by the rounded box their parent paints, so the hero needs
        // a mask of its own or the picture would show square corners.
        m_hero->setMask(QRegion(path.toFillPolygon().toPolygon()));
        m_tap->setGeometry(rect());
        // The tap target has to stay on top, since its focus ring would otherwise be covered by
        // the picture.
        m_tap->raise();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).tintPink);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    AppImage* m_image;
    TovraHero* m_hero;
    PostCardImageTap* m_tap;
};

// The row of pictures: one wide picture, or two or three squares.
class PostCardImages : public QWidget {
public:
    // Takes the tiles over as children, so deleting the row deletes them too. At least one tile is
    // required, because the sizes below divide by their number; buildImages() returns early for a
    // post without pictures.
    explicit PostCardImages(QList<QWidget*> tiles, QWidget* parent = nullptr) : QWidget(parent), m_tiles(tiles) {
        for (QWidget* t : tiles) t->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // At a width of 300, one picture is 207 high, two are (300 - 6) / 2 = 147 and three are (300 -
    // 12) / 3 = 96.
    int heightForWidth(int w) const override {
        if (m_tiles.size() == 1) return int(std::round(w / kPostCardSingleRatio));
        const int n = int(m_tiles.size());
        return int(std::floor((w - (n - 1) * kPostCardGap) / double(n)));
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int n = int(m_tiles.size());
        if (n == 1) {
            m_tiles[0]->setGeometry(rect());
            return;
        }
        // The side stays fractional so that rounding does not add up along the row. At a width of
        // 301 with two tiles it is 147.5; the second starts at 153.5, and toAlignedRect() widens
        // it to 153 through 301, which reaches the right edge.
        const double side = (width() - (n - 1) * kPostCardGap) / double(n);
        for (int i = 0; i < n; ++i)
            m_tiles[i]->setGeometry(QRectF(i * (side + kPostCardGap), 0, side, side).toAlignedRect());
    }

private:
    QList<QWidget*> m_tiles;
};

// The filled box behind the comments.
class PostCardCommentsBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(TovraContext::c(this).surface2);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// A null entry becomes a stretch that pushes the items after it to the right. Widgets keep their
// own height and are centred on the line.
QWidget* postCardRow(QList<QWidget*> items, int spacing, QMargins margins = {}) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(margins);
    h->setSpacing(spacing);
    for (QWidget* w : items) {
        if (w) h->addWidget(w, 0, Qt::AlignVCenter);
        else h->addStretch(1);
    }
    return row;
}

}  // namespace

CommunityLocalImage::CommunityLocalImage(int side, double radius, QWidget* parent)
    : QWidget(parent), m_radius(radius) {
    // The size is fixed here because setBytes() derives the decode width from width(), which has
    // to be right before the first picture arrives.
    setFixedSize(side, side);
}

void CommunityLocalImage::setDataUrl(const QString& url) {
    // syncComposer() passes the same URL again on each refresh, once a second during a recording,
    // so an unchanged one must not be decoded again.
    if (url == m_url) return;
    m_url = url;
    // The payload starts after the first comma: in "data:image/png;base64,QUJD" the comma is at 21
    // and mid(22) yields "QUJD". Without a comma the whole string is taken as base64. Broken
    // base64 decodes to empty bytes, which clears the picture.
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    setBytes(QByteArray::fromBase64(url.mid(comma < 0 ? 0 : comma + 1).toLatin1(),
                                    QByteArray::AbortOnBase64DecodingErrors));
}

void CommunityLocalImage::setBytes(const QByteArray& bytes) {
    // Three device pixels per point keep the thumbnail sharp when scaled.
    const QImage decoded = AppImage::decode(bytes, width() * 3);
    // Bytes that cannot be decoded leave the earlier picture in place. Empty bytes are let
    // through, and that is the way to clear it.
    if (!decoded.isNull() || bytes.isEmpty()) m_image = decoded;
    update();
}

void CommunityLocalImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    // Painted before the null check, so an empty thumbnail still shows as a rounded box.
    p.fillPath(clip, TovraContext::c(this).surface2);
    if (m_image.isNull()) return;
    p.setClipPath(clip);
    // Scales the picture to cover the square and centres it, and the clip cuts off the rest. A 300
    // by 200 picture in an 82 square becomes 123 by 82 and starts at x = -20.5.
    const QSizeF s = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_image);
}

// ---------------------------------------------------------------- comment row

CommunityCommentRow::CommunityCommentRow(const PostComment& comment, QWidget* parent)
    : Pressable(parent), m_comment(comment) {
    setStyle({.pressedScale = 0.99, .radius = 10, .hoverFill = QColor(0, 0, 0, 10), .hoverLift = 0, .hoverShadow = false});
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    setLongPressEnabled(true);
    setAccessibleName(QStringLiteral("回复 ") + comment.nick);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(8, 8, 8, 8);
    h->setSpacing(10);
    const QString avUrl = Api::imageUrl(comment.av);
    // The last argument marks a bot only when it has no picture of its own.
    auto* avatar = new CommunityAvatar(30, avUrl, CommunityAvatar::letterOf(comment.nick), comment.bot && avUrl.isEmpty());
    // Mouse events pass through the avatar to the row, so a tap on it replies like a tap on the
    // text.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(avatar, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(3);
    QString who = comment.nick;
    if (comment.replyTo) who += QStringLiteral(" 回复 @") + *comment.replyTo;
    auto* name = new TovraTextView(who, [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.ink2, .height = 1.3, .size = 12.5, .weight = 600});
    }, {.maxLines = 1, .wrap = false});
    auto* when = new TovraTextView(timeAgo(comment.ts), [](const QWidget* w) { return postCardSoft(w, 11); },
                                   {.alignment = Qt::AlignRight | Qt::AlignTop, .maxLines = 1, .wrap = false});
    // The time keeps its full width, and a long name gives way instead.
    when->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_when = when;
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(name, 1);
    top->addWidget(when);
    col->addLayout(top);
    if (!comment.text.isEmpty())
        col->addWidget(new TovraTextView(comment.text, [](const QWidget* w) {
            return TovraContext::body(w, {.height = 1.45, .size = 14});
        }));
    if (!comment.imgs.isEmpty()) {
        // Only the first picture of a comment gets a thumbnail. It is decoded at 216, three times
        // its 72 pixel side, and its tag has to match the one syncComments() gives the viewer for
        // index 0.
        auto* tile = new PostCardImageTile(Api::imageUrl(comment.imgs.first()), communityCommentImageTag(comment.id, 0), 216);
        tile->setFixedSize(72, 72);
        // The thumbnail has a signal of its own so that the card can open the viewer for it, while
        // activated on the row starts a reply.
        connect(tile->tap(), &Pressable::activated, this, &CommunityCommentRow::thumbnailTapped);
        m_thumb = tile->tap();
        col->addWidget(tile, 0, Qt::AlignLeft);
    }
    if (comment.voice) col->addWidget(new VoiceBubble(*comment.voice, comment.voiceDur, false, 176), 0, Qt::AlignLeft);
    h->addLayout(col, 1);
}

// The time is the one part of a row that is updated in place. For other changes syncComments()
// builds new rows.
void CommunityCommentRow::refreshTime() { m_when->setText(timeAgo(m_comment.ts)); }

QString CommunityCommentRow::shownTime() const { return m_when->text(); }

// Asks the layout, because the comment text wraps and its height depends on the width.
int CommunityCommentRow::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : 0; }

void CommunityCommentRow::keyPressEvent(QKeyEvent* e) {
    // The menu key (or Shift+F10) does what a long press does.
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() & Qt::ShiftModifier)) {
        emit longPressed();
        e->accept();
        return;
    }
    Pressable::keyPressEvent(e);
}

// ---------------------------------------------------------------- card

CommunityPostCard::CommunityPostCard(const Post& post, CommunityCardHooks hooks, QWidget* parent)
    : TovraCard(nullptr, parent), m_post(post), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("post-") + post.id);
    setPadding(QMargins(16, 16, 16, 14));
    // Everything is built into this plain widget, which setChild() hands to the card at the end.
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);

    // Author row.
    m_avatar = new CommunityAvatar(44, Api::imageUrl(post.av), CommunityAvatar::letterOf(post.nick));
    m_avatar->setAccessibleName(post.nick);
    // Without the hook the avatar is left as it is and does not invite a tap.
    if (m_hooks.openUser) {
        m_avatar->setTappable(true);
        connect(m_avatar, &Pressable::activated, this, [this] { if (m_hooks.openUser) m_hooks.openUser(); });
    }
    m_nick = new TovraTextView(post.nick, [](const QWidget* w) { return TovraContext::heading(w, {.size = 15}); },
                               {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    m_nick->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QList<QWidget*> author{m_avatar, m_nick};
    if (post.anon) {
        m_anon = new TovraChip(QStringLiteral("匿"));
        m_anon->setFontSize(11);
        m_anon->setPadding(7, 2);
        author.append(m_anon);
    }
    author.append(nullptr);
    // The author gets a delete button, everyone else the menu with report and block. post.mine and
    // post.anon are read only while the card is built; setPost() does not look at them again.
    if (post.mine) {
        m_delete = new TovraGlassIconButton(strokeSvg(kPostCardBin), QStringLiteral("删除动态"), 34);
        m_delete->setToolTip(QStringLiteral("删除动态"));
        connect(m_delete, &Pressable::activated, this, [this] { if (m_hooks.deletePost) m_hooks.deletePost(); });
        author.append(m_delete);
    } else {
        m_more = new TovraGlassIconButton(strokeSvg(kPostCardDots), QStringLiteral("更多操作"), 34);
        m_more->setToolTip(QStringLiteral("更多操作"));
        // Reads the nickname at the time of the tap, so a name changed by setPost() is the one
        // acted on.
        connect(m_more, &Pressable::activated, this, [this] { showActions(m_post.nick, m_hooks.report); });
        author.append(m_more);
    }
    // Room right and below for the round button's shadow.
    m_column->addWidget(postCardRow(author, 10, QMargins(0, 0, 6, 6)));

    TovraTextStyle textStyle = TovraContext::body(this, {.height = 1.55, .size = 15});
    textStyle.color = QColor();  // the palette's ink, light or dark
    m_text = new FoldableText(post.text, textStyle);
    m_text->setVisible(!post.text.isEmpty());
    m_column->addWidget(m_text);
    // Needs m_text to be in the column already, because the pictures are inserted right after it.
    buildImages();
    // The slot is added even without a voice clip, so that a clip arriving later through setPost()
    // appears in the right place.
    m_voiceSlot = new QWidget;
    auto* voiceRow = new QHBoxLayout(m_voiceSlot);
    voiceRow->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_voiceSlot);
    syncVoice();

    m_column->addWidget(new TovraDivider(nullptr, std::nullopt));
    m_time = new TovraTextView(timeAgo(post.ts), [](const QWidget* w) { return postCardSoft(w); },
                               {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    m_like = new TovraPillAction(strokeSvg(kPostCardHeart), QString());
    m_like->setObjectName(QStringLiteral("post-like"));
    connect(m_like, &Pressable::activated, this, [this] { if (m_hooks.like) m_hooks.like(); });
    m_commentAction = new TovraPillAction(strokeSvg(kPostCardBubble), QString());
    m_commentAction->setObjectName(QStringLiteral("post-comment"));
    connect(m_commentAction, &Pressable::activated, this, [this] { openComment(); });
    auto* footer = postCardRow({m_time, nullptr, m_like, m_commentAction}, 4);
    footer->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(footer);

    m_commentsBox = new PostCardCommentsBox;
    m_commentsLayout = new QVBoxLayout(m_commentsBox);
    m_commentsLayout->setContentsMargins(4, 4, 4, 4);
    m_commentsLayout->setSpacing(0);
    m_column->addWidget(m_commentsBox);

    // The inline composer.
    m_composer = new QWidget;
    m_composer->installEventFilter(this);
    auto* cl = new QVBoxLayout(m_composer);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(8);
    m_replyText = new TovraTextView(QString(), [](const QWidget* w) { return postCardSoft(w, 12.5); },
                                    {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    auto* cancelReply = new TovraButton(QStringLiteral("取消回复"), TovraButtonStyle::surface);
    cancelReply->setHeight(28);
    // Ends only the reply. The typed text and attachments stay, and the field remains open for a
    // plain comment.
    connect(cancelReply, &Pressable::activated, this, [this] {
        m_replyTo.reset();
        syncComposer();
        refocus();
    });
    m_replyLine = postCardRow({m_replyText, cancelReply}, 8);
    m_replyLine->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout*>(m_replyLine->layout())->setStretch(0, 1);
    cl->addWidget(m_replyLine);
    m_recordText = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.danger, .size = 12.5, .weight = 600});
    }, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    auto* stopRecord = new TovraPillAction(strokeSvg(QStringLiteral("<rect x=\"7\" y=\"7\" width=\"10\" height=\"10\" rx=\"2\"/>")),
                                           QStringLiteral("结束"));
    stopRecord->setOn(true);
    stopRecord->setObjectName(QStringLiteral("comment-stop"));
    connect(stopRecord, &Pressable::activated, this, [this] { toggleRecord(); });
    m_recordLine = postCardRow({m_recordText, stopRecord, nullptr}, 8);
    m_recordLine->layout()->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(m_recordLine);
    m_attachImage = new CommunityLocalImage(44, 8);
    m_attachClipSlot = new QWidget;
    auto* clipRow = new QHBoxLayout(m_attachClipSlot);
    clipRow->setContentsMargins(0, 0, 0, 0);
    auto* clear = new TovraButton(QStringLiteral("清除"), TovraButtonStyle::surface);
    clear->setHeight(28);
    clear->setObjectName(QStringLiteral("comment-clear"));
    // Drops the picture and the clip together but keeps the text and the reply target.
    connect(clear, &Pressable::activated, this, [this] {
        m_pendingImage.reset();
        m_pendingClip.reset();
        syncComposer();
        refocus();
    });
    m_attachLine = postCardRow({m_attachImage, m_attachClipSlot, clear, nullptr}, 10);
    m_attachLine->layout()->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(m_attachLine);
    m_field = new TovraTextField(QStringLiteral("说点什么…"), QString());
    // The line edit enforces the limit itself and cuts longer pasted text, so send() does not
    // check the length.
    m_field->lineEdit()->setMaxLength(500);
    m_field->lineEdit()->installEventFilter(this);
    connect(m_field, &TovraTextField::submitted, this, [this] { send(); });
    m_picture = new TovraGlassIconButton(strokeSvg(kPostCardPicture), QStringLiteral("添加图片"), 36);
    connect(m_picture, &Pressable::activated, this, [this] { pickImage(); });
    m_mic = new TovraGlassIconButton(strokeSvg(communityMicIcon()), QStringLiteral("录音"), 36);
    connect(m_mic, &Pressable::activated, this, [this] { toggleRecord(); });
    m_send = new TovraButton(QStringLiteral("发送"), TovraButtonStyle::primary);
    m_send->setHeight(36);
    connect(m_send, &Pressable::activated, this, [this] { send(); });
    auto* input = postCardRow({m_field, m_picture, m_mic, m_send}, 8);
    input->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout*>(input->layout())->setStretch(0, 1);
    cl->addWidget(input);
    // The filter has to see presses on the composer's buttons, since their time tells
    // onFieldFocusLost() to keep the composer open. findChildren() returns only what exists now,
    // so build new controls above this loop.
    for (QWidget* w : m_composer->findChildren<QWidget*>()) w->installEventFilter(this);
    m_column->addWidget(m_composer);

    setChild(body);
    // The blocked nicknames are part of the app state, so blocking someone has to filter the
    // comments again even though the post itself has not changed.
    AppScope::watch(this, [this] { syncComments(); });
    // These first calls fill the labels and hide the composer, the comments box and the attachment
    // lines while they have nothing to show.
    syncActions();
    syncComments();
    syncComposer();
}

// The tick captures this, so the ticker is stopped first. The recorder is reached through static
// functions and does not belong to the card, so a running recording has to be cancelled here or it
// would outlive the card.
CommunityPostCard::~CommunityPostCard() {
    if (m_recordTicker) m_recordTicker->stop();
    if (m_recording) VoiceRecorder::cancel();
}

// Affects tickers created from now on. A card makes its ticker at its first recording and then
// keeps it.
void CommunityPostCard::setRecordTickerFactory(std::function<std::unique_ptr<CommunityPollTimer>()> make) {
    postCardTickerFactory() = std::move(make);
}

// Builds the picture row anew. Deleting the old row also deletes its tiles, so the tap pointers in
// m_imageTiles are dropped with it.
void CommunityPostCard::buildImages() {
    delete m_images;
    m_images = nullptr;
    m_imageTiles.clear();
    if (m_post.imgs.isEmpty()) return;
    // At most three tiles are shown, but the viewer is given the full list of pictures.
    const int n = int(std::min<qsizetype>(3, m_post.imgs.size()));
    QList<QWidget*> tiles;
    for (int i = 0; i < n; ++i) {
        auto* tile = new PostCardImageTile(Api::imageUrl(m_post.imgs[i]), communityPostImageTag(m_post.id, i),
                                           n == 1 ? 900 : 720);
        tile->setObjectName(QStringLiteral("post-image-%1").arg(i));
        connect(tile->tap(), &Pressable::activated, this, [this, i] {
            if (!m_hooks.viewImages) return;
            // The id is copied so that the tag function given to the viewer does not depend on the
            // card. The tags must equal those of the tiles, or the hero finds no partner to move
            // from.
            const QString id = m_post.id;
            m_hooks.viewImages(m_post.imgs, i, [id](int k) { return communityPostImageTag(id, k); }, 900);
        });
        m_imageTiles.append(tile->tap());
        tiles.append(tile);
    }
    m_images = new PostCardImages(tiles);
    // Looks the position up each time, so a rebuilt row lands between the text and the voice slot
    // again.
    m_column->insertWidget(m_column->indexOf(m_text) + 1, m_images);
}

void CommunityPostCard::setPost(const Post& post) {
    const Post old = m_post;
    // Stored before the refreshes below, because the helpers read m_post and not the argument.
    m_post = post;
    if (post.text != old.text) {
        m_text->setText(post.text);
        m_text->setVisible(!post.text.isEmpty());
    }
    // Rebuilding the tiles means loading the pictures again, so it is done only when the list has
    // changed.
    if (post.imgs != old.imgs) buildImages();
    if (post.voice != old.voice || post.voiceDur != old.voiceDur) syncVoice();
    if (post.av != old.av || post.nick != old.nick) {
        m_avatar->setSource(Api::imageUrl(post.av), CommunityAvatar::letterOf(post.nick));
        m_nick->setText(post.nick);
    }
    // Set without a comparison, because the wording ages even when the timestamp stays the same.
    m_time->setText(timeAgo(post.ts));
    syncActions();
    if (post.comments != old.comments) syncComments();
}

void CommunityPostCard::syncVoice() {
    m_voiceSlot->setVisible(m_post.voice.has_value());
    if (!m_post.voice) return;
    // An existing bubble is reused for a new clip. When the clip goes away only the slot is
    // hidden, and the bubble waits in it for the next one.
    if (m_voice) {
        m_voice->setClip(*m_post.voice, m_post.voiceDur);
        return;
    }
    m_voice = new VoiceBubble(*m_post.voice, m_post.voiceDur, false, 176);
    static_cast<QHBoxLayout*>(m_voiceSlot->layout())->addWidget(m_voice);
    static_cast<QHBoxLayout*>(m_voiceSlot->layout())->addStretch(1);
}

void CommunityPostCard::setLarge(bool on) {
    if (on == m_large) return;
    m_large = on;
    m_like->setLarge(on);
    m_commentAction->setLarge(on);
    m_picture->setDiameter(on ? 42 : 36);
    m_mic->setDiameter(on ? 42 : 36);
}

QString CommunityPostCard::likeLabel() const { return communityLikeLabel(m_post); }
// Counts the comments that are shown, so those filtered out are not included. syncComments()
// therefore updates m_shownComments before it sets the label.
QString CommunityPostCard::commentLabel() const { return communityCommentLabel(int(m_shownComments.size())); }
QString CommunityPostCard::timeText() const { return timeAgo(m_post.ts); }

// Returns what the label displays, which can lag behind timeText() until refreshTimes() or
// setPost() runs.
QString CommunityPostCard::shownTime() const { return m_time->text(); }

void CommunityPostCard::refreshTimes() {
    m_time->setText(timeAgo(m_post.ts));
    for (CommunityCommentRow* row : std::as_const(m_commentRows)) row->refreshTime();
}

void CommunityPostCard::syncActions() {
    m_like->setLabel(likeLabel());
    m_like->setOn(m_post.liked);
    m_like->setIcon(m_post.liked ? kPostCardHeartFilled : strokeSvg(kPostCardHeart));
    // The icon alone tells a screen reader nothing about the state, so a liked post is announced
    // with the action that a tap performs.
    m_like->setAccessibleName(m_post.liked ? QStringLiteral("取消点赞，") + likeLabel() : likeLabel());
}

void CommunityPostCard::syncComments() {
    const AppState& app = AppState::instance();
    const QList<PostComment> shown =
        communityVisibleComments(m_post, [&app](const QString& n) { return app.isBlocked(n); });
    // The flag forces the first run. A post without comments would otherwise equal the initially
    // empty list, and the box would stay visible and the label blank.
    if (m_commentsSynced && shown == m_shownComments) return;
    m_commentsSynced = true;
    m_shownComments = shown;
    // Rows are not matched one by one: any difference replaces them all. The handlers below copy
    // the comment, so they do not refer to the old list.
    for (CommunityCommentRow* r : m_commentRows) delete r;
    m_commentRows.clear();
    for (const PostComment& c : shown) {
        auto* row = new CommunityCommentRow(c);
        row->setObjectName(QStringLiteral("comment-") + c.id);
        connect(row, &Pressable::activated, this, [this, c] { openComment(c); });
        // A long press on one's own comment offers deletion, on someone else's the action menu. A
        // lambda wrapped in std::function always counts as set, so a missing report hook has to be
        // passed as an empty function; showActions() reads that as no report entry.
        connect(row, &Pressable::longPressed, this, [this, c] {
            if (c.mine) confirmDeleteComment(c);
            else showActions(c.nick, m_hooks.reportComment ? std::function<void()>([this, c] { m_hooks.reportComment(c); })
                                                          : std::function<void()>());
        });
        connect(row, &CommunityCommentRow::thumbnailTapped, this, [this, c] {
            if (!m_hooks.viewImages) return;
            const QString id = c.id;
            m_hooks.viewImages(c.imgs, 0, [id](int k) { return communityCommentImageTag(id, k); }, 720);
        });
        m_commentsLayout->addWidget(row);
        m_commentRows.append(row);
    }
    m_commentsBox->setVisible(!shown.isEmpty());
    m_commentAction->setLabel(commentLabel());
}

// Sets the whole composer from the draft members. It runs on each recording tick too, so unchanged
// parts have to be cheap.
void CommunityPostCard::syncComposer() {
    m_composer->setVisible(m_composerOpen);
    m_replyLine->setVisible(m_replyTo.has_value());
    if (m_replyTo) m_replyText->setText(QStringLiteral("回复 @") + m_replyTo->nick);
    m_field->lineEdit()->setPlaceholderText(m_replyTo ? QStringLiteral("回复 ") + m_replyTo->nick + QStringLiteral("…")
                                                      : QStringLiteral("说点什么…"));
    m_recordLine->setVisible(m_recording);
    m_recordText->setText(QStringLiteral("● 录音中 ") + QString::number(m_recordSeconds) + QStringLiteral("s"));
    m_attachLine->setVisible(m_pendingImage.has_value() || m_pendingClip.has_value());
    m_attachImage->setVisible(m_pendingImage.has_value());
    if (m_pendingImage) m_attachImage->setDataUrl(*m_pendingImage);
    m_attachClipSlot->setVisible(m_pendingClip.has_value());
    if (m_pendingClip) {
        // The bubble exists only while a clip is pending. A newer clip is loaded into the existing
        // bubble instead of building another.
        if (!m_attachClip) {
            m_attachClip = new VoiceBubble(m_pendingClip->dataUrl, m_pendingClip->seconds, true, 148);
            m_attachClipSlot->layout()->addWidget(m_attachClip);
            m_attachClip->show();
        } else {
            m_attachClip->setClip(m_pendingClip->dataUrl, m_pendingClip->seconds);
        }
    } else if (m_attachClip) {
        delete m_attachClip;
        m_attachClip = nullptr;
    }
    const TovraColors colors = TovraContext::c(this);
    m_mic->setTint(m_recording ? std::optional<QColor>(ColorMath::withAlpha(colors.danger, 40)) : std::nullopt);
    m_mic->setIconColor(m_recording ? std::optional<QColor>(colors.danger) : std::nullopt);
    m_mic->setAccessibleName(m_recording ? QStringLiteral("结束录音") : QStringLiteral("录音"));
    m_send->setBusy(m_sending);
}

// Called without a comment it clears an earlier reply target, so the footer button starts a plain
// comment. Text and attachments from before are kept.
void CommunityPostCard::openComment(std::optional<PostComment> replyTo) {
    m_composerOpen = true;
    m_replyTo = std::move(replyTo);
    syncComposer();
    refocus();
}

void CommunityPostCard::refocus() {
    QPointer<CommunityPostCard> self(this);
    // Queued so that the focus is set after the current click or key has been handled. The
    // composer may be closed again by then, hence the second look at the flag.
    QMetaObject::invokeMethod(this, [self] {
        if (self && self->m_composerOpen) self->m_field->lineEdit()->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

// Closes the composer once the focus has really left it. A send or a recording in progress keeps
// it open, and closing drops the reply target but not the text or attachments.
void CommunityPostCard::onFieldFocusLost() {
    if (!m_composerOpen || m_sending || m_recording) return;
    // A tap on the composer's own buttons moves the focus without closing it.
    if (Clock::nowMs() - m_lastPointerDown < 150) return;
    QWidget* now = QApplication::focusWidget();
    // No focus widget at all counts as having left, so the composer closes then as well.
    if (now && (now == m_composer || m_composer->isAncestorOf(now))) return;
    m_composerOpen = false;
    m_replyTo.reset();
    syncComposer();
}

bool CommunityPostCard::eventFilter(QObject* watched, QEvent* e) {
    // Noted for each watched widget and before anything else, so that the time is already there
    // when the focus loss caused by the same press is checked.
    if (e->type() == QEvent::MouseButtonPress) m_lastPointerDown = Clock::nowMs();
    if (!m_field) return TovraCard::eventFilter(watched, e);  // still being built
    if (watched == m_field->lineEdit() && e->type() == QEvent::FocusOut) {
        QPointer<CommunityPostCard> self(this);
        // After the focus has landed, so the rule sees where it went.
        QMetaObject::invokeMethod(this, [self] { if (self) self->onFieldFocusLost(); }, Qt::QueuedConnection);
    }
    // Escape closes the composer under the same conditions as losing the focus. Returning true
    // keeps the key from travelling on, for instance to a surrounding sheet.
    if (watched == m_field->lineEdit() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && m_composerOpen && !m_sending && !m_recording) {
        m_composerOpen = false;
        m_replyTo.reset();
        syncComposer();
        // The field is hidden now, so keyboard users are put back on the button that opened it.
        // The focus loss this causes finds the composer closed and does nothing.
        m_commentAction->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return TovraCard::eventFilter(watched, e);
}

void CommunityPostCard::setPendingImage(std::optional<QString> dataUrl) {
    m_pendingImage = std::move(dataUrl);
    syncComposer();
}

QCoro::Task<> CommunityPostCard::send() {
    // Enter and the button both lead here, so a second trigger during a running request is
    // ignored.
    if (m_sending) co_return;
    if (m_recording) {
        AppToast::show(this, QStringLiteral("请先结束录音"));
        co_return;
    }
    const QString text = m_field->text().trimmed();
    // A picture or a clip is enough by itself. Only a draft with neither, and with text that is
    // blank after trimming, is ignored.
    if (text.isEmpty() && !m_pendingImage && !m_pendingClip) co_return;
    if (!m_hooks.comment) co_return;
    // Set and shown before the wait, so the button is busy and losing the focus cannot close the
    // composer during the request.
    m_sending = true;
    syncComposer();
    QPointer<CommunityPostCard> self(this);
    // The draft holds copies, so edits made during the request do not change what is sent.
    CommunityCommentDraft draft{.text = text, .replyId = m_replyTo ? std::optional(m_replyTo->id) : std::nullopt,
                                .image = m_pendingImage,
                                .voice = m_pendingClip ? std::optional(m_pendingClip->dataUrl) : std::nullopt,
                                .voiceDur = m_pendingClip ? m_pendingClip->seconds : 0};
    const bool ok = co_await m_hooks.comment(std::move(draft));
    if (!self) co_return;
    m_sending = false;
    // Only a success empties the draft. After a failure the text, attachments and reply target are
    // all still there for another try.
    if (ok) {
        m_field->lineEdit()->clear();
        m_pendingImage.reset();
        m_pendingClip.reset();
        m_replyTo.reset();
        m_composerOpen = false;
        syncComposer();
        m_commentAction->setFocus(Qt::OtherFocusReason);
    } else {
        syncComposer();
        AppToast::show(this, QStringLiteral("评论发送失败，内容已保留"));
    }
}

QCoro::Task<> CommunityPostCard::pickImage() {
    QPointer<CommunityPostCard> self(this);
    std::optional<QString> picked;
    // A pick that throws or brings no picture leaves an earlier attachment as it is.
    try {
        picked = co_await MediaService::pickImageData(1200, 80);
    } catch (...) {
        co_return;
    }
    if (!self || !picked) co_return;
    // Replaces an earlier picture but not a pending clip; one comment can carry both.
    setPendingImage(picked);
    refocus();
}

// Starts a recording or ends the running one. The clip becomes pending and is sent only with the
// comment.
QCoro::Task<> CommunityPostCard::toggleRecord() {
    QPointer<CommunityPostCard> self(this);
    if (!m_recording) {
        // Two triggers can end a recording at the limit: this callback from the recorder and the
        // seconds counted below. Both lead to stopRecordAtLimit(), where the first one wins.
        const bool started = VoiceRecorder::start([self] { if (self) self->stopRecordAtLimit(); });
        if (!started) {
            AppToast::show(this, QStringLiteral("无法录音，请检查麦克风权限"));
            co_return;
        }
        m_recording = true;
        m_recordSeconds = 0;
        // An earlier clip stays shown until the new one replaces it.
        if (!m_recordTicker) {
            auto& make = postCardTickerFactory();
            m_recordTicker = make ? make() : std::make_unique<QtCommunityPollTimer>();
        }
        // The ticker is kept between recordings, so an earlier run is ended before the new one
        // starts.
        m_recordTicker->stop();
        m_recordTicker->start(std::chrono::seconds(1), [this] {
            ++m_recordSeconds;
            syncComposer();
            // The 60th tick raises the count to 60, the first value above 59, so a recording ends
            // after about a minute.
            if (m_recordSeconds > 59) {
                QPointer<CommunityPostCard> card(this);
                // After the tick has returned: the stop ends this very ticker.
                QMetaObject::invokeMethod(this, [card] { if (card) card->stopRecordAtLimit(); }, Qt::QueuedConnection);
            }
        });
        syncComposer();
        co_return;
    }
    m_recordTicker->stop();
    const std::optional<VoiceResult> result = co_await VoiceRecorder::stop();
    if (!self) co_return;
    m_recording = false;
    // A stop without a result leaves no clip pending, not even the one from before this recording.
    m_pendingClip = result;
    syncComposer();
    refocus();
}

QCoro::Task<> CommunityPostCard::stopRecordAtLimit() {
    // The call may arrive late, after the user or the other trigger has already ended the
    // recording.
    if (!m_recording) co_return;
    QPointer<CommunityPostCard> self(this);
    if (m_recordTicker) m_recordTicker->stop();
    // Cleared before the wait, so the other limit trigger finds nothing to stop.
    m_recording = false;
    const std::optional<VoiceResult> result = co_await VoiceRecorder::stop();
    if (!self) co_return;
    m_pendingClip = result;
    syncComposer();
    refocus();
}

// The arguments are taken by value because the coroutine goes on after the caller's handler has
// returned. report may itself capture the card, so it is called only after self has been checked.
QCoro::Task<> CommunityPostCard::showActions(QString nick, std::function<void()> report) {
    QPointer<CommunityPostCard> self(this);
    const AppState& app = AppState::instance();
    // The menu leaves out blocking for a nickname that cannot be blocked or already is.
    const bool canBlock = app.canBlock(nick) && !app.isBlocked(nick);
    const QString choice = co_await showCommunityActions(this, bool(report), canBlock);
    if (!self) co_return;
    if (choice == QLatin1String("report") && report) report();
    if (choice == QLatin1String("block") && m_hooks.block) m_hooks.block(nick);
}

// Takes a copy of the comment, because the rows can be rebuilt while the question is open.
QCoro::Task<> CommunityPostCard::confirmDeleteComment(PostComment comment) {
    QPointer<CommunityPostCard> self(this);
    CommunityConfirmArgs ask{.title = QStringLiteral("删除这条评论？"), .text = QStringLiteral("删除后无法恢复"),
                             .confirm = QStringLiteral("删除"), .danger = true};
    const bool yes = co_await communityConfirm(this, std::move(ask));
    if (!self || !yes) co_return;
    // A reply to this very comment would carry the id of something deleted, so the target is
    // cleared first. The typed text stays and becomes a plain comment.
    if (m_replyTo && m_replyTo->id == comment.id) {
        m_replyTo.reset();
        syncComposer();
    }
    if (m_hooks.deleteComment) m_hooks.deleteComment(comment);
}

int CommunityPostCard::heightForWidth(int w) const { return layout() ? layout()->totalHeightForWidth(w) : 0; }
