/*
 * Builds a page with one card per test, each showing a status line computed from that test's
 * store. Status flows one way: a store change, a newly set type library or the return from a
 * test's route leads to reload(), which reads both stores again and writes the text into the
 * cards. The type library loads in the background, so the page shows without it at first and
 * refreshes when it arrives. Both coroutines hold a QPointer, because the page may be destroyed
 * while they wait.
 */
#include "mbti/ui/tests_hub_page.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "kei/kei_store.h"
#include "mbti/mbti_store.h"
#include "mbti/tests_overview.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "state/app_state.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/fit_text.h"
#include "widgets/hint_chip.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace MbtiUi;

// The base gets no child at first: the row is built here and handed over with setChild() at the
// end. tint points to a colour member, so the tile's fill is given as a role and not as a fixed
// colour.
TestEntryCard::TestEntryCard(const QString& glyph, QColor TovraColors::*tint, const QString& title,
                             const QString& description, QWidget* parent)
    : TovraCard(nullptr, parent) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new RoleIcon(glyph, 26, &TovraColors::accentInk);
    auto* tile = new TovraTintBox(icon, {.fill = role(tint), .border = {}, .radius = 16,
                                         .padding = QMargins(13, 13, 13, 13)});
    // The card itself takes the focus, so the tile must not add a second Tab stop inside it.
    tile->setFocusPolicy(Qt::NoFocus);
    // 52 is the 26 px icon plus 13 px of padding on either side; change the three numbers
    // together.
    tile->setFixedSize(52, 52);
    row->addWidget(tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(heading(title, 18));
    // The description takes two lines at most, the status one, each cut with an ellipsis.
    auto* desc = new TovraFitText(description, [](const QWidget* w) {
        return TovraContext::body(w, {.color = TovraContext::c(w).inkSoft, .height = 1.5, .size = 13});
    });
    desc->setMaxLines(2);
    // Ignored drops the text's own width from the layout, so a long description is cut to the card
    // instead of widening it.
    desc->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(desc);
    // Starts empty; the page's reload() fills it.
    m_status = new TovraFitText(QString(), [](const QWidget* w) {
        return TovraContext::body(w, {.color = TovraContext::c(w).accentInk, .size = 12, .weight = 600});
    });
    m_status->setObjectName(u"tests-entry-status"_s);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    row->addWidget(new RoleIcon(Glyph::arrow, 18, &TovraColors::inkSoft, 2), 0, Qt::AlignVCenter);
    setChild(inner);
    setPadding(QMargins(18, 16, 16, 16));
    setTappable(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
}

// The line may be cut, so the tooltip carries the full text and the accessible description gives
// it to screen readers.
void TestEntryCard::setStatus(const QString& status) {
    m_status->setText(status);
    m_status->setToolTip(status);
    setAccessibleDescription(status);
}

QString TestEntryCard::status() const { return m_status->text(); }

TestsHubPage::TestsHubPage(bool loadLib, QWidget* parent) : QWidget(parent), m_frame(new MbtiFrame) {
    setObjectName(u"tests-hub"_s);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_frame);
    setFocusProxy(m_frame);
    // The navigator is looked up at click time, when the page has its place in the widget tree;
    // without one the click does nothing.
    connect(m_frame, &MbtiFrame::closeRequested, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->pop();
    });
    QVBoxLayout* col = m_frame->column();
    auto* title = new TovraLabel(u"测试"_s, [](const TovraColors& c) { return TovraContext::display(c.ink, 34); });
    col->addWidget(title);
    col->addWidget(text(u"两种视角，看见更完整的自己。"_s, 14, role(&TovraColors::inkSoft)));
    col->addSpacing(6);
    m_mbti = new TestEntryCard(Glyph::psychology, &TovraColors::tintYellow, u"16 型测试"_s,
                               u"四个维度与情绪稳定性，生成完整的人格报告。"_s);
    m_mbti->setObjectName(u"tests-entry-mbti"_s);
    m_kei = new TestEntryCard(Glyph::heart, &TovraColors::tintPink, u"十二系亲密关系"_s,
                              u"40 题、5 个维度，定位你在关系里的默认姿态。"_s);
    m_kei->setObjectName(u"tests-entry-kei"_s);
    col->addWidget(m_mbti);
    col->addWidget(m_kei);
    col->addSpacing(4);
    auto* note = text(u"测试仅用于自我觉察，不构成心理或临床诊断。"_s, 11, role(&TovraColors::inkSoft));
    note->setObjectName(u"tests-disclaimer"_s);
    col->addWidget(note);
    setTabOrder(m_frame->closeButton(), m_mbti);
    setTabOrder(m_mbti, m_kei);
    connect(m_mbti, &Pressable::activated, this, [this] { open(u"/mbti"_s); });
    connect(m_kei, &Pressable::activated, this, [this] { open(u"/kei"_s); });

    // Connected after the cards exist, since reload() writes to both, and before the sync calls
    // below, so a change they signal is not missed.
    connect(&MbtiStore::changes(), &Notifier::changed, this, &TestsHubPage::reload);
    connect(&KeiStore::changes(), &Notifier::changed, this, &TestsHubPage::reload);
    const auto& user = AppState::instance().user();
    // Signed out, the stores get nullopt instead of a name.
    const std::optional<QString> owner = user ? std::optional<QString>(user->name) : std::nullopt;
    MbtiStore::syncFromAccount(owner);
    KeiStore::syncFromAccount(owner);
    reload();
    // The parameter is not called loadLibrary, as that would hide the method called here.
    if (loadLib) loadLibrary();
}

void TestsHubPage::setLibrary(std::optional<TypeLibrary> library) {
    m_library = std::move(library);
    reload();
}

void TestsHubPage::reload() {
    // The library goes in as a pointer that is null until one has been set, so the status must
    // work without it.
    m_mbti->setStatus(TestsOverview::mbtiStatus(MbtiStore::load(), m_library ? &*m_library : nullptr));
    m_kei->setStatus(TestsOverview::keiStatus(KeiStore::load()));
}

// After the co_await only self may be used to reach the page: it turns null if the page was
// destroyed meanwhile.
QCoro::Task<> TestsHubPage::loadLibrary() {
    QPointer<TestsHubPage> self(this);
    try {
        TypeLibrary lib = co_await TypeLibrary::load();
        if (self) self->setLibrary(std::move(lib));
    } catch (const std::exception&) {
        // Without names the status shows the display type and the count.
    }
}

// route is taken by value so that the coroutine owns its copy; a reference to the caller's
// temporary would dangle after the first suspension. The reload on return picks up a result saved
// during the visit.
QCoro::Task<> TestsHubPage::open(QString route) {
    QPointer<TestsHubPage> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushNamedAndWait(route);
    if (self) self->reload();
}
