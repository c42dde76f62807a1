#include "cook/ui/recipe_editor_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "cook/ui/cook_controls.h"
#include "cook/ui/cover_crop_dialog.h"
#include "cook/ui/editor_controls.h"
#include "cook/ui/fridge_dialog.h"
#include "cook/ui/recipe_editor_parts.h"
#include "cook/ui/ingredient_library_sheet.h"
#include "cook/ui/recipe_ai_dialog.h"
#include "services/api.h"
#include "services/media.h"
#include "theme/color_math.h"
#include "theme/motion.h"
#include "theme/text_style.h"
#include "theme/ui/scroll_behavior.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/motion_value.h"
#include "widgets/app_icon.h"
#include "widgets/app_toast.h"
#include "widgets/figures.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/motion_views.h"
#include "widgets/paper.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace RecipeEditorUi {

QColor editorBg(const TovraColors& c) { return QColor(c.bg.red(), c.bg.green(), c.bg.blue()); }

const QString& editorCamera() {
    static const QString s =
        u"<path d=\"M23 19a2 2 0 0 1-2 2H3a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4l2-3h6l2 3h4a2 2 0 0 1 2 2z\"/><circle cx=\"12\" "
        "cy=\"13\" r=\"4\"/>"_s;
    return s;
}
const QString& editorSparkle() {
    static const QString s =
        u"<path d=\"M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z\"/><path d=\"M19 15l.7 2 2 .7-2 .7-.7 2-.7-2-2-.7 2-.7z\"/>"_s;
    return s;
}
const QString& editorChevronRight() {
    static const QString s = u"<path d=\"M9 18l6-6-6-6\"/>"_s;
    return s;
}

QWidget* editorClear() {
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    return w;
}

// The sheet's own surface: the surface colour with the top corners rounded.
class EditorSurface : public QWidget {
public:
    EditorSurface() { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double k = std::min(AppRadii::card(), height() / 2.0);
        const QRectF r = rect();
        QPainterPath path;
        path.moveTo(r.left(), r.bottom() + 1);
        path.lineTo(r.left(), r.top() + k);
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
        path.lineTo(r.right() + 1 - k, r.top());
        path.arcTo(QRectF(r.right() + 1 - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
        path.lineTo(r.right() + 1, r.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, tovraOpaqueColors(TovraContext::c(this)).surface);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// The step panel's ground: the sheet's opaque surface, so nothing behind the
// sheet shows through the scroll view.
class EditorPanelGround : public QWidget {
public:
    EditorPanelGround() = default;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tovraOpaqueColors(TovraContext::c(this)).surface);
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// The header is the drag handle: vertical drags go to the sheet.
class EditorHeader : public QWidget {
public:
    explicit EditorHeader(CookEditorSheet* sheet) : m_sheet(sheet) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        m_lastY = e->globalPosition().y();
        m_lastT = e->timestamp();
        m_velocity = 0;
        m_sheet->dragStart();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double y = e->globalPosition().y();
        const qint64 dt = qint64(e->timestamp()) - qint64(m_lastT);
        if (dt > 0) m_velocity = (y - m_lastY) * 1000.0 / double(dt);
        m_sheet->dragUpdate(y - m_lastY);
        m_lastY = y;
        m_lastT = e->timestamp();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        m_sheet->dragEnd(m_velocity);
    }

private:
    CookEditorSheet* m_sheet;
    double m_lastY = 0;
    quint64 m_lastT = 0;
    double m_velocity = 0;
};

// The cover tile: the picture with "换封面" over its foot, or the camera and
// "上传封面 *" when there is none.
class EditorCoverTile : public Pressable {
public:
    EditorCoverTile() {
        PressableStyle st;
        st.pressedScale = 0.97;
        st.radius = AppRadii::inner();
        st.hoverShadow = false;
        setStyle(st);
        setActive(true);
        setFixedSize(128, 128);
        setObjectName(u"cook-editor-cover"_s);
        setAccessibleName(u"封面"_s);
    }
    void showCover(const QString& cover, const QByteArray& bytes) {
        if (bytes != m_bytes) {
            m_bytes = bytes;
            m_image = QImage();
            if (!bytes.isEmpty()) {
                QBuffer buffer;
                buffer.setData(bytes);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer);
                reader.setAutoTransform(true);
                const QSize s = reader.size();
                if (s.width() > 384) reader.setScaledSize(QSize(384, std::max(1, s.height() * 384 / s.width())));
                m_image = reader.read();
            }
        }
        const QString url = m_bytes.isEmpty() && !cover.isEmpty() ? Api::imageUrl(cover) : QString();
        if (url != m_url) {
            m_url = url;
            delete m_remote;
            m_remote = nullptr;
            if (!url.isEmpty()) {
                m_remote = new CookRoundImage(url, AppRadii::inner(), 384, this);
                m_remote->setGeometry(rect());
                m_remote->show();
            }
        }
        m_has = !cover.isEmpty() || !m_bytes.isEmpty();
        setAccessibleDescription(m_has ? u"换封面"_s : u"上传封面"_s);
        update();
    }
    bool hasCover() const { return m_has; }

protected:
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double r = AppRadii::inner();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), r, r);
        p.fillPath(clip, c.surface2);
        if (!m_image.isNull()) {
            p.save();
            p.setClipPath(clip);
            const QSizeF img = m_image.size();
            const double k = std::max(width() / img.width(), height() / img.height());
            const QSizeF s = img * k;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height()), m_image);
            p.restore();
        }
        if (m_has) return;
        const double top = (height() - (28 + 5 + 16 + 2 + 13)) / 2;
        AppIcon::paint(p, QRectF((width() - 28) / 2.0, top, 28, 28), strokeSvg(editorCamera(), 1.8), c.accentInk);
        TovraText::paint(p, QRectF(0, top + 33, width(), 16), u"上传封面 *"_s,
                         TovraContext::body(c, {.color = c.accentInk, .size = 11, .weight = 500}),
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
        TovraText::paint(p, QRectF(0, top + 51, width(), 13), u"裁成 1:1"_s,
                         TovraContext::body(c, {.color = c.inkSoft, .size = 9}),
                         {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1});
    }
    void paintOver(QPainter& p) override {
        Pressable::paintOver(p);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double r = AppRadii::inner();
        if (m_has) {
            const TovraTextStyle st = TovraContext::body(c, {.color = editorBg(c), .size = 9, .weight = 500});
            const double h = st.lineHeight() + 8;
            QPainterPath strip;
            const double sr = std::min(AppRadii::small(), h);
            strip.addRoundedRect(QRectF(0, height() - h, width(), h), sr, sr);
            QPainterPath top;
            top.addRect(QRectF(0, height() - h, width(), sr));
            p.fillPath(strip.united(top), c.ink);
            TovraText::paint(p, QRectF(0, height() - h + 4, width(), h - 8), u"换封面"_s, st,
                             {.alignment = Qt::AlignCenter, .maxLines = 1});
        }
        p.setPen(QPen(m_has ? c.line2 : c.accent, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    void resizeEvent(QResizeEvent* e) override {
        Pressable::resizeEvent(e);
        if (m_remote) m_remote->setGeometry(rect());
    }

private:
    QByteArray m_bytes;
    QImage m_image;
    QString m_url;
    CookRoundImage* m_remote = nullptr;
    bool m_has = false;
};

// The AI draft card: "让 Zuzu 帮我写", busy while a draft is written.
class EditorAiCard : public Pressable {
public:
    EditorAiCard() {
        PressableStyle st;
        st.pressedScale = 0.98;
        st.radius = AppRadii::inner();
        st.hoverShadow = false;
        setStyle(st);
        setActive(true);
        setObjectName(u"cook-editor-ai"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_spin = new MotionValue(this, 0);
    }
    void setBusy(bool on) {
        if (on == m_busy) return;
        m_busy = on;
        setActive(!on);
        if (on) m_spin->loop(900);
        else m_spin->jumpTo(0);
        setAccessibleName(title());
        update();
    }
    QString title() const { return m_busy ? u"Zuzu 正在起草…"_s : u"让 Zuzu 帮我写"_s; }
    static QString line() { return u"说说冰箱里有什么，AI 自动起草菜名、食材和做法"_s; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const TovraColors c = TovraContext::c(this);
        const double textW = std::max(40, w - 14 - 36 - 12 - 8 - 18 - 14);
        const double h1 = TovraContext::body(c, {.size = 15, .weight = 500}).lineHeight();
        const double h2 = TovraText::measure(line(), lineStyle(c), textW).height();
        return int(std::ceil(std::max(36.0, h1 + 2 + h2) + 24));
    }
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    static TovraTextStyle lineStyle(const TovraColors& c) {
        return TovraContext::body(c, {.color = c.inkSoft, .height = 1.45, .size = 11});
    }
    void paintContent(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        const double r = AppRadii::inner();
        p.setPen(QPen(c.line, 1));
        p.setBrush(c.tintYellow);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        const QRectF circle(14, (height() - 36) / 2.0, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        p.drawEllipse(circle);
        if (m_busy) {
            paintTovraSpinner(p, QRectF(circle.center() - QPointF(8, 8), QSizeF(16, 16)), editorBg(c), m_spin->value());
        } else {
            AppIcon::paint(p, QRectF(circle.center() - QPointF(10, 10), QSizeF(20, 20)), strokeSvg(editorSparkle(), 1.8),
                           editorBg(c));
        }
        const double x = circle.right() + 12;
        const double textW = width() - x - 8 - 18 - 14;
        const TovraTextStyle t = TovraContext::body(c, {.size = 15, .weight = 500});
        const double h1 = t.lineHeight();
        const double h2 = TovraText::measure(line(), lineStyle(c), textW).height();
        const double top = (height() - h1 - 2 - h2) / 2;
        TovraText::paint(p, QRectF(x, top, textW, h1), title(), t, {.maxLines = 1});
        TovraText::paint(p, QRectF(x, top + h1 + 2, textW, h2 + 1), line(), lineStyle(c));
        AppIcon::paint(p, QRectF(width() - 14 - 18, (height() - 18) / 2.0, 18, 18), strokeSvg(editorChevronRight(), 2),
                       c.inkSoft);
    }

private:
    bool m_busy = false;
    MotionValue* m_spin;
};

TovraLabel* editorSoft(const QString& text, double size) {
    return new TovraLabel(text, TovraLabel::body(size, [](const TovraColors& c) { return c.inkSoft; }));
}

QWidget* editorLabel(const QString& text, bool required) {
    auto* w = editorClear();
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 5);
    row->setSpacing(2);
    row->addWidget(new TovraLabel(text, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }, 500)));
    if (required)
        row->addWidget(new TovraLabel(u"*"_s, TovraLabel::body(11, [](const TovraColors& c) { return c.danger; }, 700)));
    row->addStretch(1);
    return w;
}

QWidget* editorPanelHead(const QString& title, const QString& subtitle) {
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(3);
    col->addWidget(new TovraLabel(title, TovraLabel::heading(18)));
    auto* sub = new TovraLabel(subtitle, TovraLabel::body(11, [](const TovraColors& c) { return c.inkSoft; }, 400, 0, 1.6));
    sub->setWordWrap(true);
    col->addWidget(sub);
    return w;
}

TovraField* editorField(const QString& hint, int maxLength, int maxLines, bool numeric) {
    auto* f = new TovraField({.hint = hint, .maxLength = maxLength, .maxLines = maxLines, .labelRoom = false});
    if (maxLines < 2) f->frame()->setMinimumHeight(40);
    if (numeric && f->lineEdit()) f->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return f;
}

CookRoundButton* editorDeleteButton(int size) {
    return new CookRoundButton(CookIcons::cross(), size, 0.42 * size,
                               {.fill = [](const TovraColors& c) { return c.dangerSoft; },
                                .border = [](const TovraColors& c) { return c.danger; },
                                .icon = [](const TovraColors& c) { return c.danger; }},
                               u"删除"_s);
}

TovraButton* editorAddButton(const QString& text) {
    auto* b = new TovraButton(text, TovraButtonStyle::outline);
    b->setIcon(strokeSvg(CookIcons::plus(), 2.2));
    b->setHeight(40);
    b->setExpand(true);
    return b;
}

QWidget* editorCard(QWidget* child) {
    return new TovraTintBox(child, {.fill = [](const TovraColors& c) { return c.surface; },
                                    .border = [](const TovraColors& c) { return c.line; },
                                    .radius = AppRadii::inner(),
                                    .padding = QMargins(10, 10, 10, 10)});
}

void editorBindText(QObject* ctx, TovraField* f, std::function<QString*()> target, QList<std::function<void()>>& syncers) {
    QObject::connect(f, &TovraField::textChanged, ctx, [target](const QString& t) {
        if (QString* s = target()) *s = t;
    });
    syncers.append([f, target] {
        const QString* s = target();
        if (s && f->text() != *s) f->setText(*s);
    });
}

}  // namespace RecipeEditorUi

using namespace RecipeEditorUi;

// ---------------------------------------------------------------- frame

namespace RecipeEditorUi {
// The editor's messages are toasts over the window it sits in.
RecipeEditorBackend editorToasting(RecipeEditorBackend b, QWidget* sheet) {
    if (!b.toast)
        b.toast = [self = QPointer<QWidget>(sheet)](const QString& text) { AppToast::show(self ? self.data() : nullptr, text); };
    return b;
}
}  // namespace RecipeEditorUi

CookEditorSheet::CookEditorSheet(std::optional<Recipe> recipe, RecipeEditorBackend backend, QWidget* parent)
    : QWidget(parent),
      m_model(std::make_unique<RecipeEditorModel>(std::move(recipe), editorToasting(std::move(backend), this))) {
    setObjectName(u"cook-editor"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_body = new EditorSurface;
    outer->addWidget(m_body);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new EditorHeader(this);
    header->setObjectName(u"cook-editor-header"_s);
    auto* hc = new QVBoxLayout(header);
    hc->setContentsMargins(16, 4, 16, 8);
    hc->setSpacing(4);
    hc->addWidget(new TovraDragHandle, 0, Qt::AlignHCenter);
    auto* hr = new QHBoxLayout;
    hr->setSpacing(10);
    auto* close = new TovraGlassIconButton(strokeSvg(CookIcons::cross(), 2.2), u"关闭"_s, 42);
    close->setObjectName(u"cook-editor-close"_s);
    connect(close, &Pressable::activated, this, [this] { tryClose(); });
    m_close = close;
    hr->addWidget(close);
    hr->addWidget(new TovraLabel(m_model->title(), TovraLabel::heading(20)), 1);
    m_counter = editorSoft(QString(), 11);
    m_counter->setObjectName(u"cook-editor-counter"_s);
    hr->addWidget(m_counter);
    hc->addLayout(hr);
    col->addWidget(header);

    m_chips = new CookStepChips(m_model->step());
    auto* chipsBox = editorClear();
    auto* cb = new QHBoxLayout(chipsBox);
    cb->setContentsMargins(16, 0, 16, 8);
    cb->addWidget(m_chips);
    col->addWidget(chipsBox);
    connect(m_chips, &CookStepChips::stepRequested, this, [this](int n) { m_model->goStep(n); });

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"cook-editor-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    TovraScrollBehavior::apply(m_scroll);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    col->addWidget(m_scroll, 1);

    m_error = new TovraLabel(QString(), TovraLabel::body(11, [](const TovraColors& c) { return c.danger; }, 500));
    m_error->setObjectName(u"cook-editor-error"_s);
    m_error->setContentsMargins(16, 4, 16, 4);
    m_error->setWordWrap(true);
    col->addWidget(m_error);

    auto* rule = new TovraDivider;
    col->addWidget(rule);
    auto* bar = editorClear();
    auto* br = new QHBoxLayout(bar);
    br->setContentsMargins(16, 10, 16, 14);
    br->setSpacing(10);
    m_back = new AccentButton(u"上一步"_s);
    m_back->setOutline(true);
    m_back->setHeight(44);
    m_back->setObjectName(u"cook-editor-back"_s);
    connect(m_back, &Pressable::activated, this, [this] { m_model->goStep(m_model->step() - 1); });
    m_main = new AccentButton(m_model->mainButtonLabel());
    m_main->setHeight(44);
    m_main->setObjectName(u"cook-editor-main"_s);
    connect(m_main, &Pressable::activated, this, &CookEditorSheet::mainAction);
    br->addWidget(m_back, 1);
    br->addWidget(m_main, 2);
    col->addWidget(bar);

    m_drag = new MotionValue(this, [this] { placeDrag(); }, 0);
    m_fade = new MotionValue(this, [this] { placeFade(); }, 1);
    connect(m_model.get(), &Notifier::changed, this, &CookEditorSheet::refresh);
    refresh();
    setFocusProxy(nullptr);
}

CookEditorSheet::~CookEditorSheet() { m_model->setClosed(); }

QSize CookEditorSheet::sizeHint() const {
    const QWidget* win = window() != this ? window() : nullptr;
    const int h = win ? win->height() : 844;
    return QSize(390, int(h * 0.96));
}

void CookEditorSheet::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The height follows the window's.
    if (QWidget* win = window(); win && win != this) win->installEventFilter(this);
}

bool CookEditorSheet::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize && watched == window()) updateGeometry();
    return QWidget::eventFilter(watched, e);
}

QString CookEditorSheet::errorText() const { return m_error->isVisibleTo(m_body) ? m_error->text() : QString(); }

void CookEditorSheet::refresh() {
    const RecipeEditorModel& m = *m_model;
    m_counter->setText(m.stepCounter());
    m_chips->setStep(m.step());
    m_back->setVisible(m.step() > 1);
    m_main->setLabel(m.mainButtonLabel());
    m_main->setBusy(m.saving());
    m_main->setHasHandler(!m.saving());
    m_error->setText(m.error().value_or(QString()));
    m_error->setVisible(m.error().has_value());
    const QString key = structureKey();
    if (key != m_key || !m_panel) {
        const bool stepChanged = m_shownStep != m.step();
        m_key = key;
        rebuildPanel(stepChanged);
    } else {
        for (const auto& sync : std::as_const(m_syncers)) sync();
    }
}

QString CookEditorSheet::structureKey() const {
    const RecipeEditorModel& m = *m_model;
    QStringList parts{QString::number(m.step())};
    if (m.step() == 2)
        for (const EditorIngRow& r : m.ingRows())
            parts.append(QString::number(r.key) + u':' + r.line.group + (r.line.noQty() ? u'n' : u'q') +
                         (r.line.custom() ? u'c' : u'u'));
    if (m.step() == 3)
        for (const EditorStepRow& r : m.stepRows())
            parts.append(QString::number(r.key) + u':' + r.img + u':' + QString::number(r.minutes()));
    return parts.join(u'/');
}

void CookEditorSheet::rebuildPanel(bool stepChanged) {
    // Keep the focus on the control that had it, by its name.
    QString focusName;
    if (QWidget* f = QApplication::focusWidget(); f && m_panel && m_panel->isAncestorOf(f))
        for (QWidget* w = f; w && w != m_panel; w = w->parentWidget())
            if (!w->objectName().isEmpty()) {
                focusName = w->objectName();
                break;
            }
    const int scrollY = m_scroll->verticalScrollBar()->value();
    m_syncers.clear();
    QWidget* old = m_scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    m_panel = buildPanel();
    m_shownStep = m_model->step();
    m_scroll->setWidget(m_panel);
    for (const auto& sync : std::as_const(m_syncers)) sync();
    chainFocus();
    if (stepChanged) {
        m_scroll->verticalScrollBar()->setValue(0);
        // The new panel fades in over 180 ms.
        m_fade->animate(0, 1, 180, TovraCurves::easeOut());
        placeFade();
    } else {
        m_panel->adjustSize();
        m_scroll->verticalScrollBar()->setValue(scrollY);
    }
    if (!focusName.isEmpty() && !stepChanged)
        if (auto* w = m_panel->findChild<QWidget*>(focusName)) w->setFocus(Qt::OtherFocusReason);
}

void CookEditorSheet::chainFocus() {
    // Tab follows reading order: the header, the chips, the panel, the bar.
    QList<QWidget*> order{m_close};
    for (int n = 1; n <= 4; ++n) order.append(m_chips->chip(n));
    for (QWidget* w : m_panel->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        if (qobject_cast<QScrollArea*>(w)) continue;
        order.append(w);
    }
    order.append(m_back);
    order.append(m_main);
    for (int i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget* CookEditorSheet::buildPanel() {
    QWidget* inner = nullptr;
    switch (m_model->step()) {
    case 1: inner = stepInfo(); break;
    case 2: inner = stepIngredients(); break;
    case 3: inner = stepSteps(); break;
    default: inner = stepNote(); break;
    }
    auto* ground = new EditorPanelGround;
    ground->setObjectName(u"cook-editor-panel:"_s + QString::number(m_model->step()));
    auto* l = new QVBoxLayout(ground);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(inner);
    return ground;
}

void CookEditorSheet::mainAction() {
    if (m_model->saving()) return;
    if (m_model->step() < 4) {
        m_model->next();
        return;
    }
    save();
}

void CookEditorSheet::close(bool saved) {
    m_model->setClosed();
    tovraCloseRoute(this, saved);
}

QCoro::Task<> CookEditorSheet::tryClose() {
    if (m_closing) co_return;
    switch (m_model->closeAction()) {
    case RecipeEditorModel::CloseAction::ignore: co_return;
    case RecipeEditorModel::CloseAction::close: close(false); co_return;
    case RecipeEditorModel::CloseAction::ask: break;
    }
    QPointer<CookEditorSheet> self(this);
    m_closing = true;
    QCoro::Task<bool> asking = showTovraConfirm(this, {.title = u"还没保存"_s,
                                                        .text = u"关闭会丢掉刚写的内容，确定要放弃吗？"_s,
                                                        .confirm = u"放弃"_s,
                                                        .cancel = u"继续写"_s,
                                                        .objectName = u"cook-editor-discard"_s});
    const bool discard = co_await std::move(asking);
    if (!self) co_return;
    m_closing = false;
    if (discard) close(false);
}

QCoro::Task<> CookEditorSheet::save() {
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<Recipe>> saving = m_model->save();
    const std::optional<Recipe> saved = co_await std::move(saving);
    if (!self || !saved) co_return;
    if (m_sink) *m_sink = *saved;
    close(true);
}

void CookEditorSheet::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        tryClose();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        mainAction();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------- drag

double CookEditorSheet::dragOffset() const { return m_dragging ? m_dragDy : m_drag->value(); }

void CookEditorSheet::dragStart() {
    m_dragging = true;
    m_drag->jumpTo(m_dragDy);
}

void CookEditorSheet::dragUpdate(double dy) {
    if (!m_dragging) return;
    m_dragDy = std::max(0.0, m_dragDy + dy);
    placeDrag();
}

void CookEditorSheet::dragEnd(double velocity) {
    const bool closes = RecipeEditorModel::dragCloses(m_dragDy, velocity);
    m_drag->jumpTo(m_dragDy);
    m_dragging = false;
    m_dragDy = 0;
    m_drag->animateTo(0, 180, TovraCurves::easeOut());
    placeDrag();
    if (closes) tryClose();
}

void CookEditorSheet::dragCancel() {
    m_drag->jumpTo(m_dragDy);
    m_dragging = false;
    m_dragDy = 0;
    m_drag->animateTo(0, 180, TovraCurves::easeOut());
    placeDrag();
}

void CookEditorSheet::placeFade() {
    if (m_panel) applyMotionLook(m_panel, {.opacity = m_fade->value()});
}

void CookEditorSheet::placeDrag() {
    const double dy = height() > 0 ? dragOffset() : 0;
    applyMotionLook(m_body, {.offset = QPointF(0, dy)});
}

// ---------------------------------------------------------------- step 1

QWidget* CookEditorSheet::stepInfo() {
    RecipeEditorModel& m = *m_model;
    auto* w = editorClear();
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(12);
    if (m.isNew()) {
        col->addWidget(aiCard());
        col->addSpacing(2);
    }
    col->addWidget(editorPanelHead(u"这道菜是什么？"_s, u"封面、菜名、菜系、类型和分量是它的身份证；带 * 的必须填。"_s));

    auto* coverBox = editorClear();
    auto* cc = new QVBoxLayout(coverBox);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(6);
    cc->addWidget(editorLabel(u"封面"_s, true));
    cc->addWidget(coverPicker(), 0, Qt::AlignHCenter);
    auto* hint = new TovraLabel(QString(), TovraLabel::body(9, [](const TovraColors& c) { return c.inkSoft; }));
    hint->setObjectName(u"cook-editor-cover-hint"_s);
    hint->setAlignment(Qt::AlignCenter);
    cc->addWidget(hint);
    m_syncers.append([this, hint] {
        const bool has = !m_model->cover.isEmpty();
        hint->setText(has ? u"点击封面可重新选图、裁切"_s : u"封面必填 · 选图后可自由拖动、缩放裁成 1:1"_s);
        hint->setStyleFn(TovraLabel::body(9, [has](const TovraColors& c) { return has ? c.inkSoft : c.danger; }));
    });
    col->addWidget(coverBox);

    auto bindLine = [this](TovraField* f, QString RecipeEditorModel::* member) {
        editorBindText(this, f, [this, member]() -> QString* { return &((*m_model).*member); }, m_syncers);
    };
    col->addWidget(editorLabel(u"菜名"_s, true));
    auto* name = editorField(u"例如：番茄牛腩"_s, 40);
    name->setObjectName(u"cook-editor-name"_s);
    bindLine(name, &RecipeEditorModel::name);
    col->addWidget(name);
    col->addWidget(editorLabel(u"来源链接（选填）"_s));
    auto* source = editorField(u"菜谱出处网址"_s);
    source->setObjectName(u"cook-editor-source"_s);
    bindLine(source, &RecipeEditorModel::source);
    col->addWidget(source);

    auto chips = [this](const QStringList& options, QString RecipeEditorModel::* member, const QString& prefix) {
        auto* wrap = new TovraWrap(6);
        for (const QString& o : options) {
            auto* chip = new CookChoiceChip(o, {}, {.size = 12, .weight = 500, .chosenWeight = 600, .height = 32, .padH = 12});
            chip->setObjectName(prefix + o);
            connect(chip, &Pressable::activated, this, [this, member, o] {
                (*m_model).*member = o;
                m_model->notify();
            });
            m_syncers.append([this, chip, member, o] { chip->setChosen((*m_model).*member == o); });
            wrap->addWidget(chip);
        }
        return wrap;
    };
    col->addWidget(editorLabel(u"菜系"_s, true));
    col->addWidget(chips(cookCuisines(), &RecipeEditorModel::cuisine, u"cook-editor-cuisine:"_s));
    col->addWidget(editorLabel(u"菜品类型"_s, true));
    col->addWidget(chips(cookDishTypes(), &RecipeEditorModel::dishType, u"cook-editor-dish:"_s));

    auto* two = new QHBoxLayout;
    two->setSpacing(10);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(editorLabel(u"分量"_s, true));
    auto* servings = new CookValueBox(QString(), 44);
    servings->setObjectName(u"cook-editor-servings"_s);
    connect(servings, &Pressable::activated, this, [this] { pickServings(); });
    m_syncers.append([this, servings] {
        servings->setValue(QString::number(m_model->servings) + u" 人份"_s, false);
    });
    left->addWidget(servings);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(editorLabel(u"热量（千卡 / 100g，选填）"_s));
    auto* calories = editorField(u"如：120"_s, 0, 1, true);
    calories->frame()->setFixedHeight(44);
    calories->setObjectName(u"cook-editor-calories"_s);
    bindLine(calories, &RecipeEditorModel::calories);
    right->addWidget(calories);
    two->addLayout(left, 1);
    two->addLayout(right, 1);
    col->addLayout(two);

    col->addWidget(editorLabel(u"用时（选填）"_s));
    auto* times = new QHBoxLayout;
    times->setSpacing(8);
    for (int i = 0; i < 2; ++i) {
        const bool cooking = i == 1;
        auto* box = new CookValueBox(cooking ? u"烹饪时间"_s : u"准备时间"_s, 48);
        box->setObjectName(cooking ? u"cook-editor-cook-time"_s : u"cook-editor-prep-time"_s);
        connect(box, &Pressable::activated, this, [this, cooking] { pickTime(cooking); });
        m_syncers.append([this, box, cooking] {
            const int minutes = cooking ? m_model->cookMin : m_model->prepMin;
            box->setValue(RecipeEditorModel::minutesText(minutes), minutes >= 1);
        });
        times->addWidget(box, 1);
    }
    col->addLayout(times);
    col->addStretch(1);
    return w;
}

QWidget* CookEditorSheet::coverPicker() {
    auto* tile = new EditorCoverTile;
    connect(tile, &Pressable::activated, this, [this] { pickCover(); });
    m_syncers.append([this, tile] { tile->showCover(m_model->cover, m_model->coverBytes); });
    return tile;
}

QWidget* CookEditorSheet::aiCard() {
    auto* card = new EditorAiCard;
    connect(card, &Pressable::activated, this, [this] { openAi(); });
    m_syncers.append([this, card] { card->setBusy(m_model->aiBusy()); });
    card->setAccessibleName(card->title());
    return card;
}

QCoro::Task<> CookEditorSheet::pickServings() {
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<int>> picking = showCookServingsSheet(this, m_model->servings);
    const std::optional<int> n = co_await std::move(picking);
    if (!self || !n || m_model->closed()) co_return;
    m_model->servings = *n;
    m_model->notify();
}

QCoro::Task<> CookEditorSheet::pickTime(bool cooking) {
    QPointer<CookEditorSheet> self(this);
    const QString title = cooking ? u"烹饪要多久？"_s : u"准备要多久？"_s;
    const int current = cooking ? m_model->cookMin : m_model->prepMin;
    QCoro::Task<std::optional<int>> picking = showCookMinutesSheet(this, title, current, cooking ? 600 : 300);
    const std::optional<int> n = co_await std::move(picking);
    if (!self || !n || m_model->closed()) co_return;
    (cooking ? m_model->cookMin : m_model->prepMin) = *n;
    m_model->notify();
}

QCoro::Task<> CookEditorSheet::pickCover() {
    QPointer<CookEditorSheet> self(this);
    std::optional<QByteArray> picked;
    try {
        QCoro::Task<std::optional<QByteArray>> picking = MediaService::pickImageBytes(2400, 92);
        picked = co_await std::move(picking);
    } catch (...) {
        if (self && !m_model->closed()) AppToast::show(this, u"封面上传失败"_s);
        co_return;
    }
    if (!self || !picked || m_model->closed()) co_return;
    QCoro::Task<std::optional<QByteArray>> cropping = showCoverCrop(this, *picked);
    const std::optional<QByteArray> cropped = co_await std::move(cropping);
    if (!self || !cropped || m_model->closed()) co_return;
    QCoro::Task<> uploading = m_model->uploadCover(*cropped);
    co_await std::move(uploading);
}

QCoro::Task<> CookEditorSheet::openAi() {
    if (m_model->aiBusy()) co_return;
    QPointer<CookEditorSheet> self(this);
    QCoro::Task<std::optional<QString>> asking = showAiRecipePrompt(this);
    const std::optional<QString> text = co_await std::move(asking);
    if (!self || !text || m_model->closed()) co_return;
    QCoro::Task<> drafting = m_model->requestDraft(*text);
    co_await std::move(drafting);
}
