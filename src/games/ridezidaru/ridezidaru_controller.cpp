/*
 * Runs one game from input to saved result: it owns the engine, feeds it bounded frame times and
 * turns keys, drags and knocks into engine calls. Step inputs all pass through tryStep(), which
 * moves the bell at once or, during a glide, keeps one step for onTick() to try afterwards. The
 * HUD snapshot is published only when it differs, while changes of the shown panels go out through
 * notify(), which also decides whether the frame clock runs. startLevel() swaps the engine and
 * resets what belongs to the old level. Three flags keep a finished level from being handled,
 * counted or submitted twice.
 */
#include "games/ridezidaru/ridezidaru_controller.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

#include "games/game_sfx.h"
#include "games/ridezidaru/sfx.h"
#include "services/haptics.h"
#include "toolkit/frame_ticker.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

namespace ridezidaru {

const QString RidezidaruController::kScoreKey = u"ridezidaru"_s;

namespace {

const QString kToastNoCharges = u"铃息用尽了"_s;
const QString kToastNoHeavy = u"静水章：重叩失效，只能走步"_s;
const QString kToastKnockCost = u"重叩需要 3 点铃息"_s;

// An echo stone's glow fades over this much engine time after its answer leaves.
constexpr double kEchoGlowSeconds = 0.8;

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

bool isDirectionKey(int key) {
    switch (key) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_A: case Qt::Key_D: case Qt::Key_W: case Qt::Key_S:
        return true;
    default:
        return false;
    }
}

// The keys that handleKey() claims; for others it returns false, so the caller can tell they were
// not used.
bool isGameKey(int key) {
    if (isDirectionKey(key)) return true;
    switch (key) {
    case Qt::Key_Space: case Qt::Key_Z: case Qt::Key_R:
    case Qt::Key_Q: case Qt::Key_E: case Qt::Key_C: case Qt::Key_V:
        return true;
    default:
        return false;
    }
}

void haptic(const char* kind) { Haptics::impact(QString::fromLatin1(kind)); }

}  // namespace

std::optional<Direction> directionForDrag(QPointF d) {
    if (std::hypot(d.x(), d.y()) < RidezidaruController::kDragStepPx) return std::nullopt;
    const double ax = std::abs(d.x());
    const double ay = std::abs(d.y());
    const int sx = sign(d.x());
    const int sy = sign(d.y());
    // A drag counts as diagonal when the shorter side is at least 0.45 of the longer, about 24
    // degrees off an axis. For drags that are long enough, (40, 20) has ratio 0.5 and gives {1,
    // 1}, while (40, 10) has 0.25 and gives {1, 0}.
    if (ax > 0 && ay > 0 && std::min(ax, ay) / std::max(ax, ay) >= 0.45) return Direction{sx, sy};
    if (ax >= ay) return Direction{sx, 0};
    return Direction{0, sy};
}

QString liveText(const Engine& engine) {
    return u"第 "_s + QString::number(engine.levelIndex + 1) + u" 关 · 铃息 "_s + QString::number(engine.charges) +
           u" / "_s + QString::number(engine.maxCharges);
}

GameHudSnapshot GameHudSnapshot::of(const Engine& e) {
    GameHudSnapshot s;
    s.levelIndex = e.levelIndex;
    s.levelName = e.level.name;
    s.charges = e.charges;
    s.maxCharges = e.maxCharges;
    s.petalsInBay = e.petalsInBay();
    s.petalCount = qint64(e.petals.size());
    s.canUndo = e.canUndo();
    s.charging = e.charging;
    s.status = e.status;
    s.loseReason = e.loseReason;
    return s;
}

// Covers the same fields that of() fills. Snapshots that compare equal must hash alike, so nothing
// outside the snapshot may enter here.
size_t qHash(const GameHudSnapshot& s, size_t seed) {
    return qHashMulti(seed, s.levelIndex, s.levelName, s.charges, s.maxCharges, s.petalsInBay, s.petalCount, s.canUndo,
                      s.charging, int(s.status), int(s.loseReason));
}

RidezidaruController::RidezidaruController(GameResults results, QObject* parent)
    : Notifier(parent), m_results(std::move(results)) {
    // The first level's engine stands in while the title is up, so the snapshot and the echo
    // stones below have something to read.
    m_engine = std::make_unique<Engine>(0);
    m_frame = std::make_unique<ValueNotifier<int>>(0);
    m_soundOn = !GameSfx::muted();
    Sfx::setMuted(!m_soundOn);
    // Started without being awaited: the constructor goes on while the stored mute setting may
    // still be loading.
    syncGlobalMute();
    bindAudio(*m_engine);
    m_hud = std::make_unique<ValueNotifier<GameHudSnapshot>>(GameHudSnapshot::of(*m_engine));
    // The title is up: no level is played, so the frame posts nothing yet.
    m_live = std::make_unique<ValueNotifier<QString>>(QString());
    updateEchoes(0);

    m_keyTimer = new MotionTimer(this);
    m_hintTimer = new MotionTimer(this);
    m_toastTimer = new MotionTimer(this);
    m_presentTimer = new MotionTimer(this);
    m_coachTimer = new MotionTimer(this);
    m_ticker = new FrameTicker(this, [this](std::chrono::microseconds elapsed) { onTick(elapsed); });
    // Code that changes the title or end flag needs only notify(); the clock then starts or stops
    // by itself.
    connect(this, &Notifier::changed, this, [this] { syncFrameClock(); });
    syncFrameClock();

    // Preference reads come from memory, so the stored progress is there at once.
    m_progress = ProgressStore::load(kLevelCount);
    m_progressLoaded = true;
}

RidezidaruController::~RidezidaruController() {
    Sfx::chargeStop();
    // The ticker calls onTick() on this object, so it goes before the engine does. The null
    // pointer is what syncFrameClock() and frameClockRunning() test for.
    delete m_ticker;
    m_ticker = nullptr;
    // The timers' callbacks capture this object and must not fire during the teardown.
    for (MotionTimer* t : {m_hintTimer, m_toastTimer, m_presentTimer, m_coachTimer, m_keyTimer}) t->stop();
    // The engine's callbacks must not outlive this object.
    m_engine->onSettle = m_engine->onStrand = m_engine->onWin = m_engine->onLose = nullptr;
}

QCoro::Task<> RidezidaruController::syncGlobalMute() {
    // The controller may be destroyed while the load is suspended, so after the await its members
    // are reached only through this guarded pointer.
    QPointer<RidezidaruController> self(this);
    QCoro::Task<> loading = GameSfx::loadMuted();
    co_await loading;
    // The loaded setting can only switch sound off here; when it is off already, nothing is left
    // to do.
    if (!self || !self->m_soundOn || !GameSfx::muted()) co_return;
    self->m_soundOn = false;
    self->notify();
    Sfx::setMuted(true);
}

void RidezidaruController::bindAudio(Engine& engine) {
    // Sound is decoration: nothing it does may interrupt the engine's update.
    auto safe = [](void (*sound)()) {
        return [sound] {
            try {
                sound();
            } catch (...) {
            }
        };
    };
    engine.onSettle = safe(&Sfx::settle);
    engine.onStrand = safe(&Sfx::strand);
    engine.onWin = safe(&Sfx::win);
    engine.onLose = safe(&Sfx::lose);
}

// ---- Frame loop ------------------------------------------------------------

void RidezidaruController::onTick(std::chrono::microseconds elapsed) {
    // After a stall the game advances by kMaxFrameSeconds at most, so a two-second hang does not
    // become one huge engine step.
    const double dt = std::clamp(double((elapsed - m_lastTick).count()) / 1e6, 0.0, kMaxFrameSeconds);
    m_lastTick = elapsed;
    const double before = m_engine->time;
    m_engine->update(dt);
    updateEchoes(before);

    // Looked at after the update, so a glide that ended in this very frame already lets the stored
    // step through.
    if (m_queued && !m_engine->moving) {
        const Direction d = *m_queued;
        // Cleared before the attempt, so a refused or outdated step is dropped rather than tried
        // again on each frame. The age limit keeps an old key press from moving the bell
        // unexpectedly.
        m_queued.reset();
        if (m_engine->status == GameStatus::playing && m_engine->charges > 0 &&
            m_engine->time - m_queuedAt < kQueuedStepLife)
            tryStep(d.dx, d.dy, true);
    }

    m_frame->setValue(m_frame->value() + 1);
    syncHud();

    // The outcome is handled on the first frame that shows it, before the end panel appears, so
    // progress does not depend on the panel being reached. undo() and startLevel() clear the flag.
    if (m_engine->status != GameStatus::playing && !m_endHandled) {
        m_endHandled = true;
        if (m_engine->status == GameStatus::won) {
            completeAndSubmit();
        } else {
            m_progress.clearCheckpoint();
            // Set once per level start and kept through undo(): lose, undo and lose again counts
            // as one round.
            if (!m_roundCounted) {
                m_roundCounted = true;
                if (m_results.noteGameRound) m_results.noteGameRound();
            }
        }
    }

    const Engine& e = *m_engine;
    // A checkpoint holds no waves and no glide, so it is taken only when there are none. Petals
    // must be free too, because restoreCheckpoint() refuses a stranded one.
    bool quiet = e.status == GameStatus::playing && !m_showTitle && !m_showEnd && !m_showSelect && !e.moving &&
                 !e.charging && e.waves.empty() && e.pendingWaves.empty();
    for (const Petal& p : e.petals) quiet = quiet && !p.stranded;
    if (quiet && e.time - m_lastCheckpointAt >= kCheckpointEvery) {
        m_lastCheckpointAt = e.time;
        const QString json = checkpointJson(e, m_levelIndex);
        // An unchanged pond gives the same text, which is then not written again.
        if (json != m_lastCheckpointJson) {
            m_lastCheckpointJson = json;
            m_progress.saveCheckpoint(json);
        }
    }

    if (m_showTitle || m_showEnd) {
        // The engine runs on for a short while behind the end panel; once frameClockWanted() says
        // no, the clock stops until some change calls for it.
        if (!frameClockWanted()) m_ticker->stop();
        return;
    }
    // The panel waits until the engine's end delay has run out, so the pond goes on moving between
    // the outcome and the panel.
    if (e.status != GameStatus::playing && e.endDelay <= 0) {
        m_showEnd = true;
        m_endShownAt = e.time;
        m_showIntro = m_showHint = m_showCoach = false;
        m_queued.reset();
        notify();
    }
}

bool RidezidaruController::frameClockWanted() const {
    if (m_showTitle) return false;
    return !(m_showEnd && m_engine->time - m_endShownAt >= kEndSettleSeconds);
}

void RidezidaruController::syncFrameClock() {
    if (!m_ticker) return;
    if (!frameClockWanted()) m_ticker->stop();
    else if (!m_ticker->isRunning()) {
        // A fresh start reports zero elapsed time: the first frame is no step.
        m_lastTick = std::chrono::microseconds(0);
        m_ticker->start();
    }
}

bool RidezidaruController::frameClockRunning() const { return m_ticker && m_ticker->isRunning(); }

// Copies the stones' places and works out their glow. A stone shines at 1 while one of its answers
// is pending, then fades evenly: after 0.2 seconds it is at 1 - 0.2 / 0.8 = 0.75.
void RidezidaruController::updateEchoes(double previousTime) {
    const Engine& e = *m_engine;
    const double dt = std::max(0.0, e.time - previousTime);
    if (m_echoes.size() != e.echoes.size()) {
        m_echoes.assign(e.echoes.size(), EchoStoneState{});
    }
    for (size_t i = 0; i < e.echoes.size(); ++i) {
        EchoStoneState& s = m_echoes[i];
        s.x = e.echoes[i].x;
        s.y = e.echoes[i].y;
        s.radius = e.echoes[i].radius;
        // A pending wave names its stone by index, so m_echoes must keep the order of the engine's
        // list.
        s.waiting = std::any_of(e.pendingWaves.begin(), e.pendingWaves.end(),
                                [i](const PendingWave& w) { return w.sourceEcho == qint64(i); });
        s.glow = s.waiting ? 1.0 : std::max(0.0, s.glow - dt / kEchoGlowSeconds);
    }
}

void RidezidaruController::syncHud() {
    GameHudSnapshot next = GameHudSnapshot::of(*m_engine);
    const bool changed = !(next == m_hud->value());
    if (changed) m_hud->setValue(std::move(next));
    // The live text names the level in play, none under the title.
    if (!changed && m_live->value().isEmpty() == m_showTitle) return;
    const QString live = m_showTitle ? QString() : liveText(*m_engine);
    if (live != m_live->value()) m_live->setValue(live);
}

void RidezidaruController::completeAndSubmit() {
    const qint64 stars = m_engine->stars();
    // Recorded first, so the total below includes the new stars: bests of 3 and 2 plus a first win
    // with 1 star submit 6.
    m_progress.complete(m_levelIndex, stars, kLevelCount);
    notify();
    const int total = starTotal();
    if (total <= 0 || m_scoreSubmitted) return;
    m_scoreSubmitted = true;
    // A loss that was undone may already have counted this round; the score is then submitted
    // without counting another.
    const bool countRound = !m_roundCounted;
    m_roundCounted = true;
    if (m_results.submitScore) m_results.submitScore(kScoreKey, total, countRound);
}

// ---- Level flow ------------------------------------------------------------

void RidezidaruController::startLevel(int index, bool resume) {
    // The unlocked level is 1-based, so 3 allows indexes 0 to 2. A refused call leaves the running
    // level untouched because this comes before any reset.
    if (index < 0 || index >= kLevelCount || index >= m_progress.unlocked) return;
    // The old level's timers would otherwise bring up its hint or hide the coach in the new one.
    m_presentTimer->stop();
    m_hintTimer->stop();
    m_coachTimer->stop();
    clearKeyboardStep();
    Sfx::init();
    Sfx::ui();

    std::unique_ptr<Engine> next;
    // Gives nothing when the checkpoint belongs to another level or is malformed. A fresh engine
    // then takes over and the stored checkpoint is dropped, as on a plain start.
    if (resume) next = restoreCheckpoint(m_progress.checkpoint, index);
    if (!next) {
        next = std::make_unique<Engine>(index);
        m_progress.clearCheckpoint();
    }
    bindAudio(*next);
    m_endHandled = false;
    m_roundCounted = false;
    m_scoreSubmitted = false;
    m_lastCheckpointAt = -1;
    // Forgetting the last text makes the next quiet save write even if it is equal, which matters
    // because the stored copy may have been removed.
    m_lastCheckpointJson.reset();

    m_levelIndex = index;
    m_engine->onSettle = m_engine->onStrand = m_engine->onWin = m_engine->onLose = nullptr;
    m_engine = std::move(next);
    // Without this, a new level with the same number of stones would inherit the old glow, as
    // updateEchoes() rebuilds the list only when the count differs.
    m_echoes.clear();
    updateEchoes(m_engine->time);
    m_showTitle = m_showEnd = m_showSelect = false;
    m_showIntro = true;
    m_showHint = m_showCoach = false;
    m_toast.reset();
    m_toastTimer->stop();
    // The shake's end is a time on the old engine's clock and means nothing on the new one.
    m_knockShakeUntil = 0;
    m_queued.reset();
    notify();

    m_progress.markPlayed(index, kLevelCount);
    requestFocus();
    syncHud();
    schedulePresentation();
}

void RidezidaruController::restart() {
    startLevel(m_levelIndex);
    haptic("selection");
}

// After the last level the round starts again at the first.
void RidezidaruController::nextLevel() { startLevel(m_levelIndex >= kLevelCount - 1 ? 0 : m_levelIndex + 1); }

void RidezidaruController::startFromTitle() {
    if (!m_progressLoaded) return;
    // Any checkpoint counts as progress, so resumeIndex() picks the level; a checkpoint of some
    // other level is refused by restoreCheckpoint() and the level starts fresh.
    startLevel(hasProgress() ? resumeIndex() : 0, m_progress.hasCheckpoint());
}

void RidezidaruController::continueFromSelect() { startLevel(resumeIndex(), m_progress.hasCheckpoint()); }

bool RidezidaruController::undo() {
    if (!m_engine->undo()) return false;
    m_queued.reset();
    // The level can end again after an undo and must then be handled again. The round and score
    // flags stay set, so nothing is counted or submitted twice.
    m_endHandled = false;
    m_lastCheckpointAt = -1;
    m_lastCheckpointJson.reset();
    Sfx::ui();
    m_showEnd = false;
    // Also restarts the frame clock, which may have stopped behind the end panel.
    notify();
    syncHud();
    haptic("selection");
    return true;
}

bool RidezidaruController::hasProgress() const {
    return m_progress.completedCount() >= 1 || m_progress.unlocked >= 2 || m_progress.hasCheckpoint();
}

int RidezidaruController::resumeIndex() const {
    int r = std::clamp(m_progress.lastPlayed - 1, 0, kLevelCount - 1);
    // Keeps the index inside the unlocked levels: last played 7 with 5 unlocked gives index 4.
    if (r >= m_progress.unlocked) r = std::clamp(m_progress.unlocked - 1, 0, kLevelCount - 1);
    return r;
}

int RidezidaruController::starTotal() const { return m_progress.starTotal(kLevelCount); }

// ---- Presentation ----------------------------------------------------------

void RidezidaruController::showHintFor() {
    m_hintTimer->start(kHintMs, [this] {
        if (!m_showHint) return;
        m_showHint = false;
        notify();
    });
}

void RidezidaruController::schedulePresentation() {
    m_presentTimer->stop();
    m_hintTimer->stop();
    // The intro gives way to the hint, and then the coach may appear. skipIntro() runs the same
    // steps early and stops this timer, so they do not happen twice.
    m_presentTimer->start(kIntroMs, [this] {
        if (m_showTitle || m_showEnd) return;
        m_showIntro = false;
        m_showHint = true;
        notify();
        showHintFor();
        maybeShowCoach();
    });
}

void RidezidaruController::skipIntro() {
    if (!m_showIntro) return;
    m_presentTimer->stop();
    m_showIntro = false;
    m_showHint = true;
    notify();
    showHintFor();
    maybeShowCoach();
}

void RidezidaruController::maybeShowCoach() {
    const Engine& e = *m_engine;
    // The coach explains the knock, so it needs a level that allows one, at least 3 charges to pay
    // for it and a player who has not tried it. startLevel() leaves m_knockTried alone, so one
    // knock ends the coaching for later levels too.
    if (m_knockTried || m_showCoach || m_showTitle || m_showEnd || !e.level.heavy || m_showIntro || e.charges <= 2)
        return;
    // On the first level the call after the intro usually comes too early; tryStep() asks again
    // from the fourth step on.
    if (m_levelIndex == 0 && e.steps < 4) return;
    m_showCoach = true;
    notify();
    m_coachTimer->start(kCoachMs, [this] {
        if (!m_showCoach) return;
        m_showCoach = false;
        notify();
    });
}

void RidezidaruController::showToast(const QString& text) {
    // Stopped first, so the timer of an earlier toast cannot take the new text away.
    m_toastTimer->stop();
    m_toast = text;
    notify();
    m_toastTimer->start(kToastMs, [this] {
        m_toast.reset();
        notify();
    });
}

void RidezidaruController::openSelect() {
    if (m_showSelect) return;
    Sfx::ui();
    m_showSelect = true;
    notify();
}

void RidezidaruController::closeSelect() {
    if (!m_showSelect) return;
    Sfx::ui();
    m_showSelect = false;
    notify();
}

bool RidezidaruController::isChapterExpanded(const QString& title) const {
    // The player's own choice wins; until there is one, only the chapter of the level to resume is
    // open.
    const auto it = m_chapterOpen.constFind(title);
    if (it != m_chapterOpen.cend()) return *it;
    return title == levelAt(resumeIndex()).chapter;
}

void RidezidaruController::toggleChapter(const QString& title) {
    m_chapterOpen.insert(title, !isChapterExpanded(title));
    notify();
}

void RidezidaruController::toggleSound() {
    m_soundOn = !m_soundOn;
    notify();
    Sfx::setMuted(!m_soundOn);
    Sfx::init();
    // Comes after the unmuting, so switching sound on is confirmed by a click and switching it off
    // is silent.
    if (m_soundOn) Sfx::ui();
}

void RidezidaruController::requestFocus() {
    if (onFocusRequest) onFocusRequest();
}

// ---- Steps and the heavy knock ---------------------------------------------

bool RidezidaruController::tryStep(int dx, int dy, bool buffered) {
    if ((dx == 0 && dy == 0) || m_showTitle || m_showEnd) return false;
    Engine& e = *m_engine;
    // During a glide the latest direction replaces any waiting one. Returning true counts as
    // accepted, so a drag moves its anchor as it does for a real step. The buffered call from
    // onTick() skips this branch, or it could queue itself again.
    if (e.moving && !buffered && e.charges > 0) {
        m_queued = Direction{dx, dy};
        m_queuedAt = e.time;
        return true;
    }
    if (!e.step(dx, dy)) {
        // The toast appears only when missing charges explain the refusal; a step refused for
        // another reason stays silent.
        if (e.charges < 1 && !e.moving && !e.charging) showToast(kToastNoCharges);
        return false;
    }
    m_queued.reset();
    skipIntro();
    haptic("selection");
    Sfx::step(e.steps);
    if (e.steps >= 2 && m_showHint) {
        m_hintTimer->stop();
        m_showHint = false;
        notify();
    }
    if (m_levelIndex == 0 && e.steps >= 4) maybeShowCoach();
    syncHud();
    return true;
}

void RidezidaruController::knockStart() {
    if (m_showTitle || m_showEnd) return;
    Engine& e = *m_engine;
    if (!e.level.heavy) {
        showToast(kToastNoHeavy);
        return;
    }
    if (!e.startCharge()) {
        // A knock costs 3 charges. Only that shortage brings the toast and the shake, so pressing
        // during a glide shows nothing.
        if (e.charges < 3 && !e.moving) {
            showToast(kToastKnockCost);
            m_knockShakeUntil = e.time + kShakeSeconds;
            notify();
        }
        return;
    }
    // Lets handleKey() match a release of Space to a knock that really started.
    m_knockHeld = true;
    m_knockTried = true;
    m_coachTimer->stop();
    // A step still waiting would otherwise be tried by onTick() while the charge builds.
    m_queued.reset();
    Sfx::init();
    Sfx::charge();
    if (m_showCoach) {
        m_showCoach = false;
        notify();
    }
    skipIntro();
    syncHud();
    haptic("selection");
}

void RidezidaruController::knockEnd() {
    m_knockHeld = false;
    Sfx::chargeStop();
    // Without a ratio no knock took place, so there is no sound or haptic. The charging sound has
    // been stopped either way.
    const std::optional<double> ratio = m_engine->releaseCharge();
    syncHud();
    if (ratio) {
        haptic("medium");
        Sfx::knock(*ratio);
    }
}

void RidezidaruController::knockCancel() {
    m_knockHeld = false;
    Sfx::chargeStop();
    m_engine->cancelCharge();
    syncHud();
}

// ---- Keyboard --------------------------------------------------------------

bool RidezidaruController::handleKey(int key, KeyPhase phase) {
    if (!isGameKey(key)) return false;
    // Game keys are swallowed under the title, so they do nothing here and are not passed on as
    // unused.
    if (m_showTitle) return true;
    if (isDirectionKey(key)) {
        if (phase == KeyPhase::up) onDirectionKeyUp(key);
        else onDirectionKeyDown(key);
        return true;
    }
    switch (key) {
    case Qt::Key_Space:
        if (phase == KeyPhase::down) knockStart();
        else if (phase == KeyPhase::up && m_knockHeld) knockEnd();
        break;
    case Qt::Key_Z:
        if (phase == KeyPhase::down) undo();
        break;
    case Qt::Key_R:
        if (phase == KeyPhase::down) restart();
        break;
    case Qt::Key_Q: case Qt::Key_E: case Qt::Key_C: case Qt::Key_V:
        // Acts on every phase except the release, unlike Space, Z and R, which act on the first
        // press alone.
        if (phase != KeyPhase::up) {
            // Q and E go up, C and V down, with Q and C to the left; y grows downward, so Q is
            // {-1, -1} and V is {1, 1}.
            const int dx = key == Qt::Key_Q || key == Qt::Key_C ? -1 : 1;
            const int dy = key == Qt::Key_Q || key == Qt::Key_E ? -1 : 1;
            tryStep(dx, dy);
        }
        break;
    default:
        break;
    }
    return true;
}

std::optional<Direction> RidezidaruController::heldDirection() const {
    auto held = [this](int a, int b) { return m_heldKeys.contains(a) || m_heldKeys.contains(b); };
    // Opposite keys cancel out: Left with Right gives 0 on this axis, and Right with Up gives {1,
    // -1}.
    const int dx = (held(Qt::Key_Right, Qt::Key_D) ? 1 : 0) - (held(Qt::Key_Left, Qt::Key_A) ? 1 : 0);
    const int dy = (held(Qt::Key_Down, Qt::Key_S) ? 1 : 0) - (held(Qt::Key_Up, Qt::Key_W) ? 1 : 0);
    if (dx == 0 && dy == 0) return std::nullopt;
    return Direction{dx, dy};
}

void RidezidaruController::onDirectionKeyDown(int key) {
    m_heldKeys.insert(key);
    m_pendingKeyDir = heldDirection();
    m_keyStepPending = true;
    // The first step waits a moment so that two keys pressed close together make one diagonal step
    // instead of two straight ones.
    m_keyTimer->start(kKeyFirstMs, [this] { flushKeyboardStep(); });
}

void RidezidaruController::flushKeyboardStep() {
    std::optional<Direction> d = heldDirection();
    // A quick tap may be over before the timer fires; the direction remembered at the press then
    // still makes its step.
    if (m_heldKeys.isEmpty()) d = m_pendingKeyDir;
    m_pendingKeyDir.reset();
    m_keyStepPending = false;
    // Keys that cancel each other end the repeat here, until the next key press starts the timer
    // again.
    if (!d) return;
    tryStep(d->dx, d->dy);
    if (!m_heldKeys.isEmpty()) m_keyTimer->start(kKeyRepeatMs, [this] { flushKeyboardStep(); });
}

void RidezidaruController::onDirectionKeyUp(int key) {
    m_heldKeys.remove(key);
    // The timer is left running while the first step is pending, or a short tap would be lost.
    if (m_heldKeys.isEmpty() && !m_keyStepPending) m_keyTimer->stop();
}

// Called on each level start, so a key held down in the old level does not go on stepping in the
// new one.
void RidezidaruController::clearKeyboardStep() {
    m_heldKeys.clear();
    m_pendingKeyDir.reset();
    m_keyStepPending = false;
    m_keyTimer->stop();
}

// ---- Drag on the pond ------------------------------------------------------

void RidezidaruController::pointerDown(int id, PointerKind kind, Qt::MouseButtons buttons, QPointF pos) {
    if (m_showTitle || m_showEnd) return;
    // The left button must be the only one down; left and right together start no drag.
    if (kind == PointerKind::mouse && buttons != Qt::LeftButton) return;
    // One pointer steers at a time, and a second finger is ignored until the first is lifted.
    if (m_dragPointer) return;
    m_dragPointer = id;
    Sfx::init();
    requestFocus();
    m_dragAnchor = pos;
}

void RidezidaruController::pointerMove(int id, QPointF pos) {
    if (m_dragPointer != id) return;
    if (m_showTitle || m_showEnd) {
        // The pointer stays claimed but loses its anchor, so a drag that runs into the end panel
        // makes no steps until a new press.
        m_dragAnchor.reset();
        return;
    }
    if (!m_dragAnchor) return;
    const QPointF d = pos - *m_dragAnchor;
    const std::optional<Direction> dir = directionForDrag(d);
    if (!dir) return;
    bool moved = tryStep(dir->dx, dir->dy);
    // A refused direction falls back to single axes, the longer one first: for a drag of (30, 20),
    // {1, 1} is followed by {1, 0} and then {0, 1}. This lets the bell slide along an obstacle.
    if (!moved) {
        const int sx = sign(d.x());
        const int sy = sign(d.y());
        if (std::abs(d.x()) >= std::abs(d.y())) {
            moved = tryStep(sx, 0) || (sy != 0 && tryStep(0, sy));
        } else {
            moved = tryStep(0, sy) || (sx != 0 && tryStep(sx, 0));
        }
    }
    // Each accepted step needs a further kDragStepPx from here, so one long drag makes several
    // steps. After a refusal the anchor stays and the next move tries again.
    if (moved) m_dragAnchor = pos;
}

void RidezidaruController::pointerUp(int id) {
    if (m_dragPointer != id) return;
    m_dragPointer.reset();
    m_dragAnchor.reset();
}

void RidezidaruController::pointerCancel(int id) { pointerUp(id); }

}  // namespace ridezidaru
