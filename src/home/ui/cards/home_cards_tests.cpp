// The home card of both personality tests.
#include <QLayout>
#include <QPointer>

#include "home/ui/cards/home_card_parts.h"
#include "home/ui/cards/home_cards.h"
#include "kei/kei_store.h"
#include "mbti/mbti_store.h"
#include "state/app_state.h"
#include "theme/ui/tovra_context.h"

using namespace Qt::StringLiterals;
using namespace HomeCardParts;

namespace {
const QString kTestsHead =
    uR"(<path d="M9 21v-3.2A7 7 0 1 1 19 12l1.6 3.2a.6.6 0 0 1-.5.8H18.5V18a2 2 0 0 1-2 2H14v1"/><circle cx="12" cy="9.6" r="1.7"/><path d="M12 6v1.2M12 12v1.2M8.8 9.6H10M14 9.6h1.2"/>)"_s;
const QString kTestsArrow = uR"(<path d="M5 12h14"/><path d="m13 6 6 6-6 6"/>)"_s;
}  // namespace

// Both stores are synced with the user's name, or with nullopt when AppState holds no user, ahead
// of refresh(), so the first reading comes after the sync. loadLibrary() runs last because the
// card can do without it: until setLibrary() is called, reread() passes a null library.
MbtiHomeCard::MbtiHomeCard(QWidget* parent) : HomeCardBase(u"home-card:mbti"_s, QMargins(18, 16, 18, 16), parent) {
    setAccessibleName(u"测试"_s);
    follow(MbtiStore::changes());
    follow(KeiStore::changes());
    const auto& user = AppState::instance().user();
    const std::optional<QString> owner = user ? std::optional<QString>(user->name) : std::nullopt;
    MbtiStore::syncFromAccount(owner);
    KeiStore::syncFromAccount(owner);
    refresh();
    loadLibrary();
}

// reread() compares texts alone and would report no change for a library that leaves them alike,
// so forceRebuild() is called as well, ahead of the refresh.
void MbtiHomeCard::setLibrary(std::optional<TypeLibrary> library) {
    m_library = std::move(library);
    forceRebuild();
    refresh();
}

QCoro::Task<> MbtiHomeCard::loadLibrary() {
    // The card may be destroyed while the load is suspended. The guard lives in the coroutine's
    // frame, not in the card, and turns null then, so it is tested before a member is touched.
    QPointer<MbtiHomeCard> self(this);
    try {
        TypeLibrary lib = co_await TypeLibrary::load();
        if (self) self->setLibrary(std::move(lib));
    } catch (const std::exception&) {
        // The card goes on without type names.
    }
}

bool MbtiHomeCard::reread() {
    const TestsOverview::HomeCardTexts t =
        TestsOverview::homeCard(MbtiStore::load(), KeiStore::load(), m_library ? &*m_library : nullptr);
    // With the same headline, a count going from 2 to 3 still returns true, which the sub line of
    // the full form needs. A further text that build() comes to show has to be compared here too.
    const bool changed = t.headline != m_texts.headline || t.count != m_texts.count || t.showsKei != m_texts.showsKei;
    m_texts = t;
    if (changed) setAccessibleDescription(t.headline.value_or(u"两种测试，看见更完整的自己"_s));
    return changed;
}

// The form follows the room the dashboard gives the whole card.
int MbtiHomeCard::formFor(const QSizeF&) const { return int(TestsOverview::homeCardForm(QSizeF(size()))); }

void MbtiHomeCard::build() {
    using TestsOverview::HomeCardForm;
    const HomeCardForm f = cardForm();
    const bool tiny = f == HomeCardForm::tiny;
    // Holds for tiny too, so each choice below tests tiny first: the icon is 14 for tiny, 17 for
    // compact and 19 for full.
    const bool compact = f != HomeCardForm::full;
    if (QLayout* l = layout()) l->setContentsMargins(tiny ? QMargins(10, 10, 10, 10) : compact ? QMargins(14, 12, 14, 12)
                                                                                              : QMargins(18, 16, 18, 16));
    const double side = tiny ? 24 : compact ? 30 : 34;
    const double icon = tiny ? 14 : compact ? 17 : 19;
    auto* col = vbox();
    host()->setLayout(col);
    auto* head = hbox(8);
    head->addWidget(iconTile(side, 0.3 * side, role(&TovraColors::tintYellow), kTestsHead, icon,
                             role(&TovraColors::accentInk)),
                    0, Qt::AlignVCenter);
    auto* title = text(u"测试"_s, heading(14, role(&TovraColors::ink)));
    // Ignored keeps the text's own width out of the layout's minimum, so a narrow card can squeeze
    // the title. The stretch of 1 gives it the spare width and holds the arrow at the right edge.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    head->addWidget(title, 1, Qt::AlignVCenter);
    if (!tiny)
        head->addWidget(new ArrowBadge(24, 12, role(&TovraColors::accentLt), role(&TovraColors::accentInk),
                                       role(&TovraColors::line)),
                        0, Qt::AlignVCenter);
    col->addLayout(head);
    col->addStretch();
    if (compact) {
        auto* line = text(m_texts.headline.value_or(u"MBTI 与十二系 · 看见自己"_s), heading(20, role(&TovraColors::ink)));
        line->setObjectName(u"mbti-home-headline"_s);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        col->addWidget(line);
        // Tiny and compact end with the headline; the sub line belongs to full alone.
        return;
    }
    auto* line = text(m_texts.headline.value_or(u"两种测试，看见更完整的自己"_s),
                      ldisplay(26, role(&TovraColors::accentInk)));
    line->setObjectName(u"mbti-home-headline"_s);
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    col->addWidget(line);
    col->addSpacing(4);
    auto* sub = text(m_texts.headline ? u"已测 %1 次 · 点开测试中心"_s.arg(m_texts.count) : u"MBTI 与十二系 · 约 8–12 分钟"_s,
                     body(12, role(&TovraColors::inkSoft)));
    sub->setObjectName(u"mbti-home-sub"_s);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    col->addWidget(sub);
}

void MbtiHomeCard::open() { openByMorph(this, u"/tests"_s); }
