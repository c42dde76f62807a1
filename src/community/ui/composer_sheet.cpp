/*
 * Builds the sheet for writing a post and opens it as a modal route. Typing and taps go to
 * CommunityComposer, which holds the text, pictures, clip, recording state and error; its changed
 * signal leads back to sync(), which sets the widgets from that state. A successful publish()
 * emits postCreated and then closes the route, after which showCommunityComposer() resumes and
 * returns the post it kept. installCommunitySheets() has to run before the hooks can lead to this
 * sheet or to the report sheet.
 */
#include "community/ui/composer_sheet.h"
#include "community/ui/community_icons.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "community/community_composer.h"
#include "community/ui/community_hooks.h"
#include "community/ui/community_sheets.h"
#include "community/ui/post_card.h"
#include "community/ui/report_sheet.h"
#include "theme/color_math.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/modal.h"
#include "widgets/pill_action.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/voice_bubble.h"

namespace {

const QString kComposerCross = QStringLiteral("<path d=\"M6 6l12 12M18 6L6 18\"/>");
const QString kComposerPicture = QStringLiteral(
    "<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/><path d=\"M3 16l5-5 4 4 3-3 6 6\"/><circle cx=\"15.5\" cy=\"9\" r=\"1.5\"/>");
const QString kComposerCamera = QStringLiteral(
    "<path d=\"M4 8h3l2-3h6l2 3h3v11H4z\"/><circle cx=\"12\" cy=\"13\" r=\"3.5\"/>");

TovraTextStyle composerSoft(const QWidget* w) {
    const TovraColors c = TovraContext::c(w);
    return TovraContext::body(c, {.color = c.inkSoft, .size = 12.5});
}

// A null entry becomes a stretch, so {a, nullptr, b} keeps a on the left and pushes b to the right
// edge. The row has no parent until a layout takes it.
QWidget* composerRow(QList<QWidget*> items, int spacing) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    for (QWidget* w : items) {
        if (w) h->addWidget(w);
        else h->addStretch(1);
    }
    return row;
}

}  // namespace

// The composer is made first, as a child of the sheet, so the lambdas below can use it and it goes
// away with the sheet. The first sync() waits for the end of the constructor because it touches
// widgets from all the blocks built here.
CommunityComposerSheet::CommunityComposerSheet(std::unique_ptr<CommunityPollTimer> ticker, QWidget* parent)
    : QWidget(parent), m_composer(new CommunityComposer(std::move(ticker), this)) {
    setObjectName(QStringLiteral("community-composer"));
    // Only this body scrolls. Header, divider and toolbar go straight into the outer layout and so
    // stay in place.
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 6, 12);
    col->setSpacing(12);

    m_text = new TovraField({.hint = QStringLiteral("说点什么，和队友们聊聊…"), .maxLines = 6});
    m_text->setObjectName(QStringLiteral("composer-text"));
    // Text flows one way, from the field to the composer. sync() does not write it back, so a
    // refresh cannot move the cursor while the user types.
    connect(m_text, &TovraField::textChanged, this, [this](const QString& t) { m_composer->setText(t); });
    col->addWidget(m_text);

    m_thumbs = new QWidget;
    m_thumbRow = new QHBoxLayout(m_thumbs);
    // Room above and right for the crosses that sit on the corners.
    m_thumbRow->setContentsMargins(0, 6, 6, 0);
    m_thumbRow->setSpacing(8);
    col->addWidget(m_thumbs);

    m_recordText = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.stamp, .size = 13.5, .weight = 600});
    }, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    auto* stopPill = new TovraPillAction(strokeSvg(QStringLiteral("<rect x=\"7\" y=\"7\" width=\"10\" height=\"10\" rx=\"2\"/>")),
                                         QStringLiteral("结束"));
    stopPill->setOn(true);
    stopPill->setObjectName(QStringLiteral("composer-stop"));
    // The same toggle as the microphone button. This pill is visible only while recording, so here
    // it acts as a stop.
    connect(stopPill, &Pressable::activated, this, [this] { m_composer->toggleRecord(); });
    auto* recordCard = new TovraCard(composerRow({m_recordText, nullptr, stopPill}, 8));
    recordCard->setPadding(QMargins(14, 6, 8, 6));
    recordCard->setRadius(14);
    m_recordLine = recordCard;
    col->addWidget(m_recordLine);

    // An empty place at the left of the clip row. sync() creates and deletes the bubble inside it
    // while the hint and the delete pill stay.
    m_clipHolder = new QWidget;
    auto* holder = new QHBoxLayout(m_clipHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    auto* dropPill = new TovraPillAction(strokeSvg(kComposerCross), QStringLiteral("删除"));
    dropPill->setObjectName(QStringLiteral("composer-drop-clip"));
    connect(dropPill, &Pressable::activated, this, [this] { m_composer->dropClip(); });
    m_clipLine = composerRow({m_clipHolder,
                              new TovraTextView(QStringLiteral("点击试听"), composerSoft,
                                                {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false}),
                              nullptr, dropPill},
                             10);
    col->addWidget(m_clipLine);

    m_counter = new TovraTextView(QString(), composerSoft, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    col->addWidget(m_counter);
    m_error = new TovraTextView(QString(), [](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        return TovraContext::body(c, {.color = c.stamp, .size = 13});
    }, {.maxLines = 3});
    col->addWidget(m_error);
    col->addStretch(1);

    m_picture = new TovraGlassIconButton(strokeSvg(kComposerPicture), QStringLiteral("选择图片"), 40);
    m_camera = new TovraGlassIconButton(strokeSvg(kComposerCamera), QStringLiteral("拍照"), 40);
    m_mic = new TovraGlassIconButton(strokeSvg(communityMicIcon()), QStringLiteral("录音"), 40);
    for (auto* b : {m_picture, m_camera, m_mic}) b->setToolTip(b->accessibleName());
    connect(m_picture, &Pressable::activated, this, [this] { m_composer->pick(false); });
    connect(m_camera, &Pressable::activated, this, [this] { m_composer->pick(true); });
    connect(m_mic, &Pressable::activated, this, [this] { m_composer->toggleRecord(); });
    m_publish = new AccentButton(QStringLiteral("发布"));
    m_publish->setObjectName(QStringLiteral("composer-publish"));
    m_publish->setWidth(96);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(m_publish, &Pressable::activated, this, [this] { publish(); });
    auto* toolbar = composerRow({m_picture, m_camera, m_mic, nullptr, m_publish}, 10);
    // Room for the round buttons' shadows.
    toolbar->layout()->setContentsMargins(2, 10, 6, 8);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 0, 14, 8);
    outer->setSpacing(0);
    outer->addWidget(new TovraSheetHandle);
    outer->addWidget(communitySheetHeader(this, {new TovraTextView(QStringLiteral("发布动态"), [](const QWidget* w) {
        return TovraContext::heading(w, {.size = 20});
    }, {.maxLines = 1})}));
    outer->addWidget(communitySheetScroll(body), 1);
    outer->addWidget(new TovraDivider(nullptr, std::nullopt));
    outer->addWidget(toolbar);

    // Set after the layouts have taken the widgets, because Qt links the tab order only between
    // widgets of the same window.
    setTabOrder(m_text->editor(), m_picture);
    setTabOrder(m_picture, m_camera);
    setTabOrder(m_camera, m_mic);
    setTabOrder(m_mic, m_publish);
    connect(m_composer, &CommunityComposer::changed, this, [this] { sync(); });
    connect(m_composer, &CommunityComposer::message, this, [this](const QString& t) { AppToast::show(this, t); });
    // Hides the blocks that have nothing to show yet and fills the counter before the sheet is
    // first seen.
    sync();
    // The text is where writing starts.
    QTimer::singleShot(0, this, [this] { m_text->editor()->setFocus(Qt::OtherFocusReason); });
}

// The width plays no part. A window height of 905 gives int(742.1) = 742, while 400 gives 328 and
// is raised to 360. showCommunityComposer() uses the same formula, so change both together.
int CommunityComposerSheet::heightForWidth(int) const { return std::max(360, int(0.82 * communityScreenHeight(this))); }

QString CommunityComposerSheet::counterText() const { return m_counter->text(); }

// The label keeps its last text while it is hidden, so the recording flag decides, not the label.
QString CommunityComposerSheet::recordingText() const { return m_composer->recording() ? m_recordText->text() : QString(); }

// isVisible() is also false while a parent is hidden, so this stays empty until the sheet itself
// is on screen.
QString CommunityComposerSheet::errorText() const { return m_error->isVisible() ? m_error->text() : QString(); }

// The number of images stands for the whole list, so a change has to add or remove one to be
// noticed here. m_thumbCount starts at -1, which lets the first call through with no images and
// hides the row.
void CommunityComposerSheet::rebuildThumbnails() {
    const auto& images = m_composer->images();
    if (images.size() == m_thumbCount) return;
    m_thumbCount = int(images.size());
    // takeAt() gives up the layout item but not its widget, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_thumbRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_crosses.clear();
    for (int i = 0; i < images.size(); ++i) {
        auto* thumb = new CommunityLocalImage(82, 12);
        thumb->setBytes(images[i].bytes);
        auto* cross = new TovraGlassIconButton(strokeSvg(kComposerCross), QStringLiteral("移除图片"), 24);
        cross->setParent(thumb);
        // 82 - 24 - 3 = 55, which leaves 3 pixels between the cross and the right edge of the
        // thumbnail.
        cross->move(82 - 24 - 3, 3);
        // The index is fixed when the cross is built. It stays right because a removal changes the
        // count and so rebuilds the whole row with new indexes.
        connect(cross, &Pressable::activated, this, [this, i] { m_composer->removeImage(i); });
        m_crosses.append(cross);
        m_thumbRow->addWidget(thumb);
    }
    m_thumbRow->addStretch(1);
    m_thumbs->setVisible(!images.isEmpty());
}

// Can run at any time and any number of times, since it derives everything from the composer and
// the current colours.
void CommunityComposerSheet::sync() {
    const CommunityComposer& c = *m_composer;
    const TovraColors colors = TovraContext::c(this);
    rebuildThumbnails();
    m_recordLine->setVisible(c.recording());
    m_recordText->setText(QStringLiteral("● 录音中 ") + QString::number(c.recordedSeconds()) + QStringLiteral("s / 60s"));
    // While a new recording runs, an earlier clip is not offered for listening; its bubble is
    // deleted and built again if the clip is still there afterwards.
    const bool showClip = c.clip() && !c.recording();
    if (showClip) {
        if (!m_bubble) {
            m_bubble = new VoiceBubble(c.clip()->dataUrl, c.clip()->seconds, true, 176);
            m_clipHolder->layout()->addWidget(m_bubble);
        } else {
            m_bubble->setClip(c.clip()->dataUrl, c.clip()->seconds);
        }
    } else if (m_bubble) {
        delete m_bubble;
        m_bubble = nullptr;
    }
    m_clipLine->setVisible(showClip);
    m_counter->setText(CommunityComposer::counterText(c.text()));
    m_error->setText(c.error());
    m_error->setVisible(!c.error().isEmpty());
    m_mic->setTint(c.recording() ? std::optional<QColor>(ColorMath::withAlpha(colors.stamp, 40)) : std::nullopt);
    m_mic->setIconColor(c.recording() ? std::optional<QColor>(colors.stamp) : std::nullopt);
    m_publish->setBusy(c.sending());
}

// The sheet can be closed while the request runs, so no member is touched after the wait until
// self is checked. Without a post the sheet stays open and the draft remains with the composer.
QCoro::Task<> CommunityComposerSheet::publish() {
    QPointer<CommunityComposerSheet> self = this;
    const std::optional<Post> made = co_await m_composer->send();
    if (!self || !made) co_return;
    m_posted = made;
    // Emitted before the route closes, because the listener in showCommunityComposer() has to
    // store the post before that coroutine resumes.
    emit postCreated(*made);
    tovraCloseRoute(this, QVariant(true));
}

bool CommunityComposerSheet::event(QEvent* e) {
    // sync() gives the microphone button fixed colour values, which have to be worked out again
    // for the new skin.
    if (TovraContext::isSkinChange(e)) sync();
    return QWidget::event(e);
}

QCoro::Task<std::optional<Post>> showCommunityComposer(QWidget* context) {
    // Shared between this coroutine and the signal handler on the sheet, so neither depends on the
    // other's lifetime. It stays empty when the sheet closes without a post.
    auto kept = std::make_shared<std::optional<Post>>();
    // Measured on the caller's widget, because the sheet does not exist yet and has no window to
    // take a share of.
    const int height = std::max(360, int(0.82 * communityScreenHeight(context)));
    auto build = [kept, height](Route&) -> QWidget* {
        auto* sheet = new CommunityComposerSheet;
        sheet->setMinimumHeight(height);
        QObject::connect(sheet, &CommunityComposerSheet::postCreated, sheet, [kept](const Post& p) { *kept = p; });
        return sheet;
    };
    TovraSheetArgs args;
    args.isScrollControlled = true;
    args.maxWidth = 640;
    co_await showTovraSheet(context, args, build);
    co_return *kept;
}

void installCommunitySheets() {
    CommunityHooks::composer() = [](QWidget* context) { return showCommunityComposer(context); };
    CommunityHooks::reporter() = [](QWidget* context, CommunityReportArgs args) {
        return showCommunityReportSheet(context, std::move(args));
    };
}
