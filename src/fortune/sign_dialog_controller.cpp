/*
 * Runs one sign dialog from draw to check-in: it settles the day's level, derives the sign from
 * it, streams an assistant's reading and drives the card's turn between back and front. start()
 * sets off the level and the reward card side by side; once the level is known the day is
 * registered and the reading begins. Each change is announced through notify(), and animation
 * frames through frame(). Coroutines here may outlive the dialog, so they hold a QPointer and test
 * it before touching members after a wait. A redraw repeats the level, card and reading steps
 * behind the turned card.
 */
#include "fortune/sign_dialog_controller.h"

#include <QCoro/QCoroSignal>
#include <algorithm>

#include "calendar/calendar_models.h"
#include "checkin/checkin_store.h"
#include "fortune/sign_faces.h"
#include "state/app_state.h"
#include "theme/motion.h"
#include "toolkit/clock.h"
#include "toolkit/motion_timer.h"
#include "toolkit/motion_value.h"
#include "utils/lunar.h"
#include "velmor/pomodoro_state.h"

using namespace Qt::StringLiterals;

SignDialogController::SignDialogController(SignDialogHooks hooks, QObject* parent)
    : Notifier(parent), m_hooks(std::move(hooks)) {
    auto onFrame = [this] { emit frame(); };
    m_flip = new MotionValue(this, onFrame, 0.0);
    m_entrance = new MotionValue(this, onFrame, 0.0);
    m_aura = new MotionValue(this, onFrame, 0.0);
    // Starts at 1, so the front's items count as fully shown unless a turn sets this back to 0 for
    // a reveal.
    m_reveal = new MotionValue(this, onFrame, 1.0);
    m_autoFlipTimer = new MotionTimer(this);
    m_revealTimer = new MotionTimer(this);
    m_pauseTimer = new MotionTimer(this);
    connect(&CheckinStore::instance(), &Notifier::changed, this, &Notifier::notify);
    connect(&AppState::instance(), &Notifier::changed, this, &Notifier::notify);
}

SignDialogController::~SignDialogController() {
    ++m_aiGeneration;  // a reading still streaming is dropped at its next delivery
}

void SignDialogController::start() {
    if (m_started) return;
    m_started = true;
    m_entrance->animate(0, 1, kEntranceMs);
    m_aura->animate(0, 1, kAuraMs);
    // Neither task is awaited, so level and card may arrive in either order. Both ends call
    // registerCheckin(), which does nothing before the level is known; a card that comes late is
    // added by a second registration.
    _load();
    _loadCard();
}

void SignDialogController::firstFrame() {
    // With reduced motion the front is there at once: no timer, no turn, and turnEnded is not
    // emitted.
    if (Motion::reduced()) {
        m_flip->jumpTo(1);
        m_front = true;
        notify();
        return;
    }
    m_autoFlipTimer->start(kAutoFlipMs, [this] { flipToFront(true); });
}

// ---------------------------------------------------------------- the sign

QString SignDialogController::_userKey() const { return AppState::instance().userName().value_or(u"guest"_s); }

std::optional<QString> SignDialogController::festivalId() const { return festivalIdOf(Clock::today()); }

Fortune SignDialogController::todayFortune() const {
    // A festival with a fixed sign wins over the drawn level, so the level, the slot and a redraw
    // have no effect on such a day.
    if (const auto fest = festivalId(); fest && kFestivalFortunes.contains(*fest)) return kFestivalFortunes.value(*fest);
    const AppState& app = AppState::instance();
    // Before the draw returns this gives the sign of level 0, a placeholder that m_loading tells
    // apart from a real result.
    return fortuneForDay(m_levelIdx.value_or(0), Clock::today(), _userKey(), app.fortuneTransferUsed() ? 1 : 0,
                         app.todayFortuneSlot());
}

QString SignDialogController::readingStep() const {
    // Only a reading gives the day its step: a failed one leaves it to be solved (and retried).
    return m_ai ? m_ai->do_.trimmed() : QString();
}

bool SignDialogController::showsTransfer() const {
    if (m_loading || !m_levelIdx) return false;
    const auto fest = festivalId();
    // A redraw could not change a festival's fixed sign, so none is offered.
    if (fest && kFestivalFortunes.contains(*fest)) return false;
    return signIsBad(todayFortune());
}

QCoro::Task<> SignDialogController::_load() {
    QPointer<SignDialogController> self(this);
    // A level already drawn today is reused without waiting, so this path finishes inside start().
    if (const std::optional<int> idx = AppState::instance().todayFortuneIdx()) {
        m_levelIdx = idx;
        m_loading = false;
        notify();
        _onFortuneReady();
        co_return;
    }
    int level = 0;
    try {
        level = co_await AppState::instance().drawFortuneIdx();
    } catch (...) {
        level = 0;  // a failed draw leaves the dialog usable at the first level
    }
    if (!self) co_return;
    m_levelIdx = level;
    m_loading = false;
    notify();
    _onFortuneReady();
}

void SignDialogController::_onFortuneReady() {
    registerCheckin();
    loadAi();
}

QCoro::Task<> SignDialogController::_loadCard() {
    QPointer<SignDialogController> self(this);
    std::optional<CardFace> card;
    try {
        card = co_await AppState::instance().ensureTodayCard();
    } catch (...) {
    }
    // A failed fetch lands here with no card, and the day is still registered without one.
    if (!self) co_return;
    m_card = card;
    notify();
    co_await registerCheckin();
}

QCoro::Task<> SignDialogController::registerCheckin() {
    if (!m_levelIdx) co_return;
    const Fortune fortune = todayFortune();
    const std::optional<QString> fest = festivalId();
    CheckinSnapshot s;
    s.actionText = readingStep();
    s.signTitle = m_ai ? m_ai->title.trimmed() : QString();
    if (s.signTitle.isEmpty()) s.signTitle = fortune.title;
    // Only a sign without a card id gets the "fest-" form: the festival's id follows the prefix,
    // or "day" when there is no festival, giving "fest-day".
    s.signId = fortune.cardId.value_or(u"fest-"_s + fest.value_or(u"day"_s));
    s.levelIndex = checkinLevelIndex(fortune.levelIndex, fortune.level);
    s.kind = fortune.kind.value_or(u"tiny"_s);
    if (m_card) s.cardId = m_card->id;
    s.transferUsed = AppState::instance().fortuneTransferUsed();
    // Arguments are bound outside the co_await (GCC 12 destroys its temporaries twice).
    QCoro::Task<std::optional<CheckinDayEntry>> sync = CheckinStore::instance().syncTodaySnapshot(std::move(s));
    co_await std::move(sync);
}

QCoro::Task<> SignDialogController::loadAi() {
    QPointer<SignDialogController> self(this);
    // Each call takes a new number, and a stream may write only while its number is the latest. If
    // the first reading runs as 1 and a redraw starts 2, the next delivery of 1 finds 2, returns
    // false and is cancelled.
    const int generation = ++m_aiGeneration;
    const Fortune fortune = todayFortune();
    m_ai.reset();
    m_aiFailed = false;
    notify();

    const QDateTime now = Clock::now();
    const QDate today = now.date();
    FortuneAiRequest request;
    // The card is taken as it stands now; one that arrives later does not restart the reading.
    if (m_card) request.cardName = m_card->name;
    request.now = now;
    if (const auto fest = festivalId()) request.festival = festivalName(*fest);
    request.fortune = fortune;
    if (const auto lunar = lunarOf(today)) request.lunar = lunar->label;
    request.userKey = _userKey();
    request.streak = AppState::instance().checkinStreak();
    request.term = termToday(today);
    request.weekday = weekdayChinese(today);

    // The pointer is tested first, so the generation is never read from a destroyed dialog.
    auto current = [self, generation] { return self && self->m_aiGeneration == generation; };
    FortuneSignSink sink = [self, current](const FortuneAiSign& sign) {
        if (!current()) return false;
        self->m_ai = sign;
        self->notify();
        return true;
    };
    QCoro::Task<> stream = FortuneAi::streamOrGenerate(std::move(request), std::move(sink));
    co_await std::move(stream);
    if (!current()) co_return;
    // m_ai was cleared above, so this flag can only come from this stream. A stream that stops
    // after partial readings counts as failed, though its last partial stays in m_ai.
    const bool finished = m_ai && m_ai->finished;
    m_aiFailed = !finished;
    notify();
    co_await registerCheckin();
}

// ---------------------------------------------------------------- the turn

void SignDialogController::flipToFront(bool withReveal) {
    // Stopped before the guard, so a tap that comes early also cancels the automatic turn.
    m_autoFlipTimer->stop();
    if (m_flipping || m_front) return;
    m_flipping = true;
    m_revealTimer->stop();
    // The front arrives with its items hidden when they are about to be
    // revealed, rather than whole and then emptied a moment later.
    if (withReveal && !Motion::reduced() && !m_loading) m_reveal->jumpTo(0);
    // The conditions are tested again when the timer fires, because loading may have ended during
    // the delay.
    m_revealTimer->start(kRevealDelayMs, [this, withReveal] {
        if (withReveal && !Motion::reduced() && !m_loading) m_reveal->animate(0, 1, kRevealMs);
        else m_reveal->jumpTo(1);
    });
    notify();
    m_flip->animateTo(1, kFlipMs, TovraCurves::easeOutQuint(), [this] {
        m_front = true;
        // Both flags are settled before turnEnded goes out, since a waiting redraw resumes on that
        // signal.
        m_flipping = false;
        notify();
        emit turnEnded();
    });
}

void SignDialogController::flipToBack() {
    if (m_flipping || !m_front) return;
    m_flipping = true;
    m_revealTimer->stop();
    // Drops a reveal still pending or under way and leaves the items whole for the next turn.
    m_reveal->jumpTo(1);
    notify();
    m_flip->animateTo(0, kFlipMs, TovraCurves::easeOutQuint(), [this] {
        m_front = false;
        m_flipping = false;
        notify();
        emit turnEnded();
    });
}

void SignDialogController::onCardTap() {
    if (m_front) flipToBack();
    else if (!m_flipping) flipToFront(true);
}

void SignDialogController::setPhoneTab(int tab) {
    if (tab == m_phoneTab || tab < 0 || tab > 1) return;
    m_phoneTab = tab;
    notify();
}

// ---------------------------------------------------------------- the step

QCoro::Task<> SignDialogController::onActionPrimary() {
    QPointer<SignDialogController> self(this);
    CheckinStore& store = CheckinStore::instance();
    if (!store.today()) co_await registerCheckin();
    // Registration yields no entry while the level is unknown, so the store is asked again before
    // its entry is used.
    if (!self || !store.today()) co_return;
    const CheckinActionPlan plan = checkinPlanForKind(store.today()->kind);
    co_await store.markActionStarted();
    if (!self) co_return;
    // Three ways on: a plan that needs a note opens the reflection entry, one without a route is
    // completed here, and one with a route only leaves for it, with the action started but not
    // completed.
    if (plan.needsNote) {
        co_await openReflectionEntry();
    } else if (!plan.route) {
        QCoro::Task<> complete = store.completeAction(std::nullopt, store.today() ? store.today()->actionText : QString());
        co_await std::move(complete);
    } else {
        if (plan.actionType == u"focus"_s) {
            PomodoroState& pomo = PomodoroState::instance();
            pomo.ensureInit();
            // A running timer keeps its length; otherwise the minutes are held to 1 to 90, so 0
            // becomes 1 and 120 becomes 90.
            if (!pomo.running()) pomo.setDuration(u"focus"_s, std::clamp(plan.minutes, 1, 90));
        }
        if (m_hooks.leaveFor) m_hooks.leaveFor(*plan.route);
    }
}

QCoro::Task<> SignDialogController::onActionManual() {
    QPointer<SignDialogController> self(this);
    CheckinStore& store = CheckinStore::instance();
    if (!store.today()) co_await registerCheckin();
    if (!self || !store.today()) co_return;
    co_await store.markActionStarted();
    QCoro::Task<> complete = store.completeAction(std::nullopt, store.today() ? store.today()->actionText : QString());
    co_await std::move(complete);
    if (self && m_hooks.toast) m_hooks.toast(u"已收进今天的打卡记录"_s);
}

QCoro::Task<> SignDialogController::openReflectionEntry() {
    if (!CheckinFlags::reflectionEnabled() || !m_hooks.openReflection) co_return;
    QPointer<SignDialogController> self(this);
    const std::optional<bool> saved = co_await m_hooks.openReflection();
    if (!self) co_return;
    // An empty result and false both end quietly; only true brings the toast.
    if (saved == true) {
        if (m_hooks.toast) m_hooks.toast(u"今天收好了"_s);
        notify();
    }
}

// ---------------------------------------------------------------- the redraw

QCoro::Task<> SignDialogController::openDeedChat() {
    if (m_transferring || !m_hooks.openDeedChat) co_return;
    QPointer<SignDialogController> self(this);
    // The callback captures nothing of the dialog, so the grant works even after the dialog has
    // closed.
    QCoro::Task<> chat = m_hooks.openDeedChat([] { AppState::instance().grantFortuneTransfer(); });
    co_await std::move(chat);
    if (self) notify();
}

QCoro::Task<> SignDialogController::useTransfer() {
    if (m_transferring) co_return;
    QPointer<SignDialogController> self(this);
    m_transferring = true;
    notify();
    if (m_front) {
        flipToBack();
        // A turn that finished inside flipToBack() has already emitted turnEnded, and waiting for
        // it then would never end.
        if (m_flipping) co_await qCoro(this, &SignDialogController::turnEnded);
        if (!self) co_return;
    }
    const std::optional<int> level = co_await AppState::instance().useFortuneTransfer();
    if (!self) co_return;
    // No level means the redraw was refused: the old sign is turned up again and its reading is
    // left alone.
    if (!level) {
        flipToFront(true);
        if (m_hooks.toast) m_hooks.toast(u"今天已经转运过了"_s);
        m_transferring = false;
        notify();
        co_return;
    }
    std::optional<CardFace> card;
    try {
        card = co_await AppState::instance().redrawTodayCard();
    } catch (...) {
    }
    if (!self) co_return;
    m_levelIdx = level;
    // If the card's redraw fails, the earlier card stays while the new level still applies.
    if (card) m_card = card;
    notify();
    registerCheckin();
    loadAi();
    // A short pause on the back, then the new sign turns up.
    m_pauseTimer->start(kTransferPauseMs, [this] {
        flipToFront(true);
        // Held until the new sign starts to turn, so a second redraw or the deed chat cannot begin
        // during the pause.
        m_transferring = false;
        notify();
    });
}
