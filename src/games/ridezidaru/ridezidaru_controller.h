#pragma once
// The ring-wave page's rules without a view: one engine at a time, advanced
// by a frame ticker; keys, pond drags and knock-button presses turned into
// engine operations; the level flow (start, restart, next, undo, resume from
// the checkpoint); the presentation timers (intro, hint, coach, toast); the
// HUD snapshot and live text; progress, checkpoints, sounds and the result
// hand-off. The page's view paints this state and forwards input here.
//
// Every timer runs on the motion layer's clock (MotionTimer, FrameTicker),
// so the stepping animation driver plays the game exactly in tests.

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "games/game_results.h"
#include "games/ridezidaru/engine.h"
#include "games/ridezidaru/hud_snapshot.h"
#include "games/ridezidaru/progress.h"
#include "toolkit/notifier.h"

class FrameTicker;
class MotionTimer;

namespace ridezidaru {

struct Direction {
    int dx = 0;
    int dy = 0;
    bool operator==(const Direction&) const = default;
};

// A drag of at least 38 px: the diagonal when the shorter side is at least
// 0.45 of the longer, else the longer axis; nothing for shorter drags.
std::optional<Direction> directionForDrag(QPointF d);

// "第 3 关 · 铃息 7 / 14".
QString liveText(const Engine& engine);

class RidezidaruController : public Notifier {
public:
    enum class KeyPhase { down, repeat, up };
    enum class PointerKind { mouse, touch, stylus };

    static constexpr int kKeyFirstMs = 45;
    static constexpr int kKeyRepeatMs = 140;
    static constexpr int kIntroMs = 1900;
    static constexpr int kHintMs = 10000;
    static constexpr int kCoachMs = 7000;
    static constexpr int kToastMs = 1700;
    static constexpr double kMaxFrameSeconds = 0.05;
    static constexpr double kQueuedStepLife = 0.7;
    static constexpr double kCheckpointEvery = 0.8;
    static constexpr double kShakeSeconds = 0.36;
    static constexpr double kDragStepPx = 38;
    // Engine seconds the pond keeps moving under a fresh end card (its
    // entry), before the frame clock rests.
    static constexpr double kEndSettleSeconds = 0.6;
    static constexpr int kMaxStars = 3 * kLevelCount;
    static const QString kScoreKey;

    // Reads the stored progress and copies the shared game mute; the title
    // shows, with the first level's pond at rest behind it.
    explicit RidezidaruController(GameResults results = GameResults::app(), QObject* parent = nullptr);
    ~RidezidaruController() override;

    // Level flow. A locked or out-of-range index does nothing.
    void startLevel(int index, bool resume = false);
    void restart();
    void nextLevel();
    bool undo();
    // The title's start button: the resume level (level 1 without progress),
    // from the checkpoint when there is one. Refused until progress loaded.
    void startFromTitle();
    // The level select's continue button: the resume level, from the
    // checkpoint when there is one.
    void continueFromSelect();

    // True when the step was taken or queued behind the gliding bell.
    bool tryStep(int dx, int dy, bool buffered = false);
    void knockStart();
    void knockEnd();
    void knockCancel();

    void openSelect();
    void closeSelect();
    void toggleChapter(const QString& title);
    bool isChapterExpanded(const QString& title) const;
    void toggleSound();
    void showToast(const QString& text);

    // True when the key is the game's (it is then consumed, also when it
    // does nothing); the view passes Qt's auto-repeat presses as repeat and
    // drops auto-repeat releases.
    bool handleKey(int key, KeyPhase phase);
    // Board-local logical px.
    void pointerDown(int id, PointerKind kind, Qt::MouseButtons buttons, QPointF pos);
    void pointerMove(int id, QPointF pos);
    void pointerUp(int id);
    void pointerCancel(int id);

    // State the screens read.
    const Engine& engine() const { return *m_engine; }
    ValueNotifier<GameHudSnapshot>& hud() { return *m_hud; }
    ValueNotifier<QString>& live() { return *m_live; }
    // Raised once a frame; the pond and the knock ring repaint from it.
    ValueNotifier<int>& frame() { return *m_frame; }
    bool frameClockRunning() const;
    const std::vector<EchoStoneState>& echoStones() const { return m_echoes; }
    const ProgressStore& progress() const { return m_progress; }
    bool progressLoaded() const { return m_progressLoaded; }
    int levelIndex() const { return m_levelIndex; }
    bool showTitle() const { return m_showTitle; }
    bool showEnd() const { return m_showEnd; }
    bool showSelect() const { return m_showSelect; }
    bool showIntro() const { return m_showIntro; }
    bool showHint() const { return m_showHint; }
    bool showCoach() const { return m_showCoach; }
    const std::optional<QString>& toast() const { return m_toast; }
    double knockShakeUntil() const { return m_knockShakeUntil; }
    bool knockHeld() const { return m_knockHeld; }
    bool knockTried() const { return m_knockTried; }
    bool soundOn() const { return m_soundOn; }
    bool hasProgress() const;
    int resumeIndex() const;
    int starTotal() const;
    bool hasQueuedStep() const { return m_queued.has_value(); }

    // The view asks for keyboard focus on the pond when this is called.
    std::function<void()> onFocusRequest;

private:
    void onTick(std::chrono::microseconds elapsed);
    void syncHud();
    void updateEchoes(double previousTime);
    void bindAudio(Engine& engine);
    void completeAndSubmit();
    QCoro::Task<> syncGlobalMute();

    void schedulePresentation();
    void skipIntro();
    void maybeShowCoach();
    void showHintFor();
    void clearKeyboardStep();

    void onDirectionKeyDown(int key);
    void onDirectionKeyUp(int key);
    void flushKeyboardStep();
    std::optional<Direction> heldDirection() const;
    void requestFocus();
    // The frame clock runs only while something on the pond can move: it
    // rests under the title and under a settled end card.
    bool frameClockWanted() const;
    void syncFrameClock();

    GameResults m_results;
    std::unique_ptr<Engine> m_engine;
    ProgressStore m_progress;
    bool m_progressLoaded = false;
    std::unique_ptr<ValueNotifier<GameHudSnapshot>> m_hud;
    std::unique_ptr<ValueNotifier<QString>> m_live;
    std::unique_ptr<ValueNotifier<int>> m_frame;
    std::vector<EchoStoneState> m_echoes;

    int m_levelIndex = 0;
    bool m_showTitle = true;
    bool m_showEnd = false;
    double m_endShownAt = 0;
    bool m_showSelect = false;
    QHash<QString, bool> m_chapterOpen;
    bool m_endHandled = false;
    // One finished round and one score per level start, whatever undo does.
    bool m_roundCounted = false;
    bool m_scoreSubmitted = false;
    double m_lastCheckpointAt = -1;
    std::optional<QString> m_lastCheckpointJson;
    bool m_showHint = false;
    std::optional<QString> m_toast;
    double m_knockShakeUntil = 0;
    bool m_knockHeld = false;
    bool m_showIntro = false;
    bool m_showCoach = false;
    bool m_knockTried = false;
    bool m_soundOn = true;
    std::optional<Direction> m_queued;
    double m_queuedAt = 0;
    QSet<int> m_heldKeys;
    std::optional<Direction> m_pendingKeyDir;
    bool m_keyStepPending = false;
    std::chrono::microseconds m_lastTick{0};
    std::optional<QPointF> m_dragAnchor;
    std::optional<int> m_dragPointer;

    FrameTicker* m_ticker = nullptr;
    MotionTimer* m_keyTimer = nullptr;
    MotionTimer* m_hintTimer = nullptr;
    MotionTimer* m_toastTimer = nullptr;
    MotionTimer* m_presentTimer = nullptr;
    MotionTimer* m_coachTimer = nullptr;
};

}  // namespace ridezidaru
