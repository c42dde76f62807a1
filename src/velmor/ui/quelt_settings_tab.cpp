/*
 * Builds the settings page as three titled cards and keeps it in step with QueltController. The
 * constructor lays out the widgets once, subscribes to the controller's change notification and
 * calls sync, which carries controller state to the pills, the storage line, the import button and
 * the rows. Input travels the other way: a fade pill writes to the controller directly, while
 * import and deletion go through QueltHome as coroutines that are started but not awaited. The
 * rows of imported sounds are rebuilt when their data differs from what was last drawn, so other
 * notifications leave them alone.
 */
#include "velmor/ui/quelt_settings_tab.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QJsonDocument>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "theme/text_style.h"
#include "theme/tokens.h"
#include "update/update_service.h"
#include "theme/ui/tovra_context.h"
#include "velmor/quelt_controller.h"
#include "velmor/quelt_home_rules.h"
#include "velmor/sound_catalog.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_tabs.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/text_view.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;

namespace QueltSettingsImpl {

// A function rather than a colour, because queltText takes its colour as a callback on the
// palette.
QColor softInk(const TovraColors& c) { return c.inkSoft; }

QString restoreIcon() { return u"<path d='M4.5 12a7.5 7.5 0 1 0 2.2-5.3'/><path d='M4.5 4v4h4'/><path d='M12 8v4.5l3 2'/>"_s; }
QString audioFileIcon() {
    return u"<path d='M14 3.5H7A1.5 1.5 0 0 0 5.5 5v14A1.5 1.5 0 0 0 7 20.5h10a1.5 1.5 0 0 0 1.5-1.5V8z'/><path d='M14 3.5V8h4.5'/><circle cx='10.5' cy='16' r='1.8'/><path d='M12.3 16v-5.5l2.7 1'/>"_s;
}
QString deleteIcon() { return u"<path d='M5 7h14'/><path d='M10 4h4'/><path d='M7 7l1 13h8l1-13'/><path d='M10.5 11v5M13.5 11v5'/>"_s; }
QString boltIcon() { return u"<path d='M13 3L5 13.5h6L10 21l8-10.5h-6z'/>"_s; }
QString dropIcon() { return u"<path d='M12 3.5c3 3.6 6 7.3 6 10.5a6 6 0 0 1-12 0c0-3.2 3-6.9 6-10.5z'/>"_s; }
QString lockIcon() { return u"<rect x='5' y='10.5' width='14' height='10' rx='2'/><path d='M8 10.5V8a4 4 0 0 1 8 0v2.5'/>"_s; }

// Zero stands for no fade and gets a word instead of a number: 0 gives 关闭, 30 gives 30 秒.
QString fadeLabel(int seconds) { return seconds == 0 ? u"关闭"_s : QString::number(seconds) + u" 秒"_s; }

// The brand square: the lotus in the on-accent colour on the accent.
class BrandMark : public QWidget {
public:
    // The size is tied to the icon rectangle in paintEvent: 10 px margin + 24 px icon + 10 px
    // margin = 44, so changing one means changing the other.
    BrandMark() { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent*) override {
        const TovraColors c = TovraContext::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QueltLook::accent(c));
        p.drawRoundedRect(QRectF(rect()), AppRadii::small(), AppRadii::small());
        AppIcon::paint(p, QRectF(10, 10, 24, 24), AppIcon::documentFor(QueltIcons::lotus()), c.onAccent);
    }
    bool event(QEvent* e) override {
        // The colours are looked up while painting, so a repaint is enough to take on a new skin.
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }
};

// A stroke icon in a colour of the palette it is shown in.
class ToneIcon : public QWidget {
public:
    // The path is made into a stroked SVG once, here, while the colour is resolved at each paint
    // through the callback. The callback must not be empty, since paintEvent calls it without a
    // check.
    ToneIcon(QString svg, std::function<QColor(const TovraColors&)> color, int size)
        : m_svg(strokeSvg(svg, 1.8)), m_color(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        AppIcon::paint(p, QRectF(rect()), m_svg, m_color(TovraContext::c(this)));
    }
    bool event(QEvent* e) override {
        if (TovraContext::isSkinChange(e)) update();
        return QWidget::event(e);
    }

private:
    QString m_svg;
    std::function<QColor(const TovraColors&)> m_color;
};

QColor accentTone(const TovraColors& c) { return QueltLook::accent(c); }
// Imported sounds take the colour of their category, which depends on whether the palette is dark.
QColor localTone(const TovraColors& c) { return QueltRules::categoryColor(kLocalCategory, c.dark); }

// The style is a callback that receives the widget, so the palette comes from where the text is
// shown. The captures are copies, because the callback outlives this call.
TovraTextView* wrapped(const QString& text, double size, bool soft, int weight = 400) {
    auto* v = new TovraTextView(text, [size, soft, weight](const QWidget* w) {
        const TovraColors c = TovraContext::c(w);
        TovraBodyArgs a;
        a.size = size;
        a.weight = weight;
        a.color = soft ? c.inkSoft : c.ink;
        a.height = 1.5;
        return TovraContext::body(c, a);
    });
    return v;
}

}  // namespace QueltSettingsImpl

// Adding the body to the layout makes it a child of the section, so the caller hands over its
// ownership. An empty objectName leaves the card unnamed.
QWidget* queltSettingSection(const QString& title, QWidget* body, const QString& objectName) {
    auto* inner = new QWidget;
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(queltText(title, 17, {}, 700));
    col->addWidget(body);
    auto* card = new TovraCard(inner);
    card->setPadding(QMargins(18, 16, 18, 16));
    if (!objectName.isEmpty()) card->setObjectName(objectName);
    return card;
}

QWidget* queltInfoRow(const QString& icon, const QString& title, const QString& text) {
    using namespace QueltSettingsImpl;
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    // Aligned to the top so that the icon stays beside the title when the text below it wraps onto
    // several lines.
    row->addWidget(new ToneIcon(icon, accentTone, 22), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(queltText(title, 15, {}, 700));
    texts->addWidget(wrapped(text, 13, true));
    row->addLayout(texts, 1);
    w->setAccessibleName(title);
    return w;
}

// Builds the cards from top to bottom. Every widget that sync touches has to exist before the sync
// call at the end, because sync uses the pointers without checking them.
QueltSettingsTab::QueltSettingsTab(QueltHome* home, QWidget* parent) : QWidget(parent), m_home(home) {
    using namespace QueltSettingsImpl;
    setObjectName(u"quelt-settings-tab"_s);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(18);
    col->addWidget(queltPageHeading(u"设置"_s, u"一些简单的设置，让这里更像你。"_s));

    // 播放
    auto* play = new QWidget;
    auto* pc = new QVBoxLayout(play);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->setSpacing(8);
    pc->addWidget(queltText(u"默认渐弱"_s, 15, {}, 700));
    pc->addWidget(wrapped(u"新建计时时默认使用，只影响新计时，不改变正在运行的计时。"_s, 13, true));
    auto* fades = new TovraWrap(8);
    fades->setObjectName(u"quelt-settings-fades"_s);
    for (int s : {0, 15, 30, 60, 120}) {
        // The pill does not select itself here. The press changes the controller, and the
        // selection is set in sync, so the pills show the stored value.
        QueltPill* b = queltSelectButton(fadeLabel(s), false, [s] { QueltController::instance().setDefaultFade(s); });
        b->setObjectName(u"quelt-fade-"_s + QString::number(s));
        // Keyed by seconds, so sync can compare the key with the default fade and fadeButton can
        // find the pill.
        m_fades.insert(s, b);
        fades->addWidget(b);
    }
    pc->addWidget(fades);
    pc->addSpacing(6);
    pc->addWidget(queltInfoRow(restoreIcon(), u"恢复上次混音"_s, u"打开时恢复上次的声音与音量，但不会自动发声。"_s));
    pc->addWidget(queltInfoRow(QueltIcons::headphones(), u"后台与锁屏"_s,
                               u"原生端离开页面后声音仍会继续；锁屏与后台播放取决于系统策略。"_s));
    col->addWidget(queltSettingSection(u"播放"_s, play, u"quelt-settings-play"_s));

    // 存储
    auto* store = new QWidget;
    auto* sc = new QVBoxLayout(store);
    sc->setContentsMargins(0, 0, 0, 0);
    sc->setSpacing(10);
    auto* line = new QHBoxLayout;
    // Starts empty; the file count and total size are filled in by sync.
    m_storage = queltText(QString(), 14, {}, 500);
    m_storage->setObjectName(u"quelt-settings-storage"_s);
    line->addWidget(m_storage, 1);
    QueltPill::Look importLook;
    importLook.padding = QMargins(10, 6, 10, 6);
    importLook.glass = false;
    importLook.weight = 700;
    importLook.textSize = 14;
    importLook.color = [](const TovraColors& c) { return QueltLook::accent(c); };
    m_import = new QueltPill(u"导入"_s, QueltIcons::upload(), importLook);
    m_import->setObjectName(u"quelt-settings-import"_s);
    connect(m_import, &Pressable::activated, this, [this] {
        if (!m_home) return;
        // The task is not awaited: a QCoro task starts running at once and carries on after its
        // handle is dropped.
        auto t = m_home->importAudio();
        Q_UNUSED(t);
    });
    line->addWidget(m_import, 0, Qt::AlignVCenter);
    sc->addLayout(line);
    m_empty = wrapped(u"还没有导入声音。你可以把自己的环境音收进来。"_s, 13, true);
    m_empty->setObjectName(u"quelt-settings-empty"_s);
    sc->addWidget(m_empty);
    auto* rows = new QWidget;
    // Kept as a member because rebuildLocals adds the rows to it later; this constructor leaves it
    // empty until sync runs.
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    sc->addWidget(rows);
    auto* where = wrapped(u"导入的声音会复制一份到应用数据文件夹（"_s + QueltController::localFolder() +
                              u"），原文件不会被改动；删除这个文件夹会删掉这些副本，收藏里用到它们的声音会标记缺失。"_s,
                          12, true);
    where->setObjectName(u"quelt-settings-where"_s);
    sc->addWidget(where);
    col->addWidget(queltSettingSection(u"存储"_s, store, u"quelt-settings-storage-card"_s));

    // 关于栖岚
    auto* about = new QWidget;
    auto* ac = new QVBoxLayout(about);
    ac->setContentsMargins(0, 0, 0, 0);
    ac->setSpacing(8);
    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    brand->addWidget(new BrandMark);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(queltText(u"栖岚"_s, 17, {}, 700));
    auto* version = queltText(u"版本 "_s + UpdateService::installedVersionNow().version + u" · 桌面版"_s, 12, softInk);
    version->setObjectName(u"quelt-settings-version"_s);
    names->addWidget(version);
    brand->addLayout(names, 1);
    ac->addLayout(brand);
    ac->addSpacing(4);
    ac->addWidget(queltInfoRow(boltIcon(), u"不需要账号，也没有广告"_s,
                               u"内置声音按需联网加载；你导入的音频会复制一份保存在应用数据文件夹。"_s));
    // The text is worked out once, when the tab is built; sync does not refresh it.
    ac->addWidget(queltInfoRow(dropIcon(), u"录音与合成，分别标明"_s,
                               QueltRules::aboutSoundsText(QueltController::instance().storageStandIns())));
    ac->addWidget(queltInfoRow(lockIcon(), u"数据留在这台设备"_s, u"收藏和设置保存在本机；清除应用数据会一并删除。"_s));
    col->addWidget(queltSettingSection(u"关于栖岚"_s, about, u"quelt-settings-about"_s));

    auto* end = queltText(u"栖岚   /   给自己，留一小片安静。"_s, 12, softInk);
    end->setAlignment(Qt::AlignHCenter);
    col->addWidget(end);
    col->addStretch(1);

    // With this as the receiver, Qt drops the connection when the tab is destroyed, so a later
    // notification cannot reach a dead tab.
    connect(&QueltController::instance(), &Notifier::changed, this, &QueltSettingsTab::sync);
    sync();
}

QString QueltSettingsTab::storageLine() const { return m_storage->text(); }

// Tests isHidden, not isVisible: isVisible would also be false whenever the tab itself is not on
// screen, even though the hint is switched on.
bool QueltSettingsTab::emptyHintShown() const { return !m_empty->isHidden(); }

// Reads everything afresh from the controller, so it can run at any time and any number of times
// with the same result.
void QueltSettingsTab::sync() {
    const QueltController& q = QueltController::instance();
    // A default fade that matches none of the five keys leaves every pill unselected.
    for (auto it = m_fades.begin(); it != m_fades.end(); ++it) queltSetSelected(it.value(), it.key() == q.defaultFade());
    double total = 0;
    // A missing size reads as 0 and a negative one is raised to 0, so a bad entry cannot lower the
    // total. Sizes of 1000, -5 and 500 add up to 1500.
    for (const QVariant& v : q.locals()) total += std::max(0.0, v.toMap().value(u"size"_s).toDouble());
    m_storage->setText(QString::number(q.locals().size()) + u" 个本地文件，占用 "_s + sizeText(total));
    // Busy: a file is being imported or playback is starting.
    m_import->setActive(!q.busy() && !q.starting());
    m_empty->setVisible(q.locals().isEmpty());
    rebuildLocals();
}

// Replaces all rows at once instead of patching single ones. The JSON text of the list serves as
// its fingerprint: if a name, a size or the order changes, the text changes too.
void QueltSettingsTab::rebuildLocals() {
    using namespace QueltSettingsImpl;
    const QVariantList& locals = QueltController::instance().locals();
    const QString key = QString::fromUtf8(QJsonDocument::fromVariant(locals).toJson(QJsonDocument::Compact));
    // Leaves early on notifications that did not touch the list. An empty list gives the text [],
    // which differs from the initial empty key, so the first call always gets past this test.
    if (key == m_localsKey) return;
    m_localsKey = key;
    // deleteLater keeps the old rows alive until control is back in the event loop, so a delete
    // button still handling its own press is not destroyed under it.
    for (QWidget* r : m_rows) r->deleteLater();
    m_rows.clear();
    for (const QVariant& v : locals) {
        const QVariantMap m = v.toMap();
        const QString id = m.value(u"id"_s).toString();
        const QString rawName = m.value(u"name"_s).toString();
        // A name that is empty or just spaces gets a general label; otherwise the stored name is
        // used as it is.
        const QString name = rawName.trimmed().isEmpty() ? u"本地声音"_s : rawName;
        auto* row = new QWidget;
        row->setObjectName(u"quelt-local-row"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(12);
        h->addWidget(new ToneIcon(audioFileIcon(), localTone, 24), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TovraTextView(name, [](const QWidget* w) {
            TovraBodyArgs a;
            a.size = 15;
            a.weight = 500;
            return TovraContext::body(TovraContext::c(w), a);
        }, {.maxLines = 1});
        title->setObjectName(u"quelt-local-name"_s);
        texts->addWidget(title);
        // Missing or negative numbers become 0 here too, matching the total in sync.
        const double duration = std::max(0.0, m.value(u"duration"_s).toDouble());
        const double size = std::max(0.0, m.value(u"size"_s).toDouble());
        auto* meta = queltText(clockText(duration) + u" · "_s + sizeText(size), 12, softInk);
        meta->setObjectName(u"quelt-local-meta"_s);
        texts->addWidget(meta);
        h->addLayout(texts, 1);
        auto* del = new TovraGlassIconButton(strokeSvg(deleteIcon(), 1.8), u"删除本地声音"_s + name, 36);
        del->setObjectName(u"quelt-local-delete"_s);
        del->setToolTip(u"删除本地声音"_s + name);
        // The id and name are captured by value, since the loop variables are gone by the time the
        // button is pressed.
        connect(del, &Pressable::activated, this, [this, id, name] { askDelete(id, name); });
        h->addWidget(del, 0, Qt::AlignVCenter);
        m_rowsLayout->addWidget(row);
        m_rows << row;
    }
}

// Asks first and deletes after a yes. It returns at once while the question is still open, and the
// row goes away later, when the changed list reaches rebuildLocals.
void QueltSettingsTab::askDelete(const QString& id, const QString& name) {
    if (!m_home) return;
    QPointer<QueltHome> home(m_home);
    // The lambda captures nothing and takes its data by value. Parameters are copied into the
    // coroutine's frame, whereas captures would die with the lambda at the end of askDelete, long
    // before the dialog is answered.
    auto run = [](QPointer<QueltHome> home, QString id, QString name) -> QCoro::Task<> {
        const QString title = QStringLiteral("删除本地声音？");
        const QString text = u"删除“"_s + name + u"”在应用数据文件夹里的副本。正在播放的这一轨会被移除，关联收藏会标记缺失；原文件不会被改动。"_s;
        const QString label = QStringLiteral("删除声音");
        auto asked = home->confirm(title, text, label);
        const bool yes = co_await asked;
        // The home may be destroyed while the dialog is open, so the QPointer is checked again
        // after the wait and before its next use.
        if (!yes || !home) co_return;
        const QString command = QStringLiteral("deleteLocal");
        const QVariantMap args{{QStringLiteral("id"), id}};
        auto sent = home->act(command, args);
        co_await sent;
    };
    auto t = run(home, id, name);
    Q_UNUSED(t);
}
