#pragma once
// The rules of one open daily-sign dialog: the day's level (stored or
// drawn), the reward card, the check-in entry it registers, the streamed
// reading, the turn of the card with its timed reveal, the step's actions
// and the one redraw after a bad sign. The four motion values are read by
// the views; everything that needs a screen (the reflection sheet, the
// assistant's chat, leaving for another page, toasts) goes through hooks.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "cards/card_catalog.h"
#include "checkin/daily_actions.h"
#include "fortune/fortune_ai.h"
#include "fortune/fortune_tables.h"
#include "toolkit/notifier.h"

class MotionValue;
class MotionTimer;

struct SignDialogHooks {
    // The evening reflection sheet for today: true saved, false "not now", none closed.
    std::function<QCoro::Task<std::optional<bool>>()> openReflection;
    // The assistant's chat in good-deed mode; completes when it closes.
    std::function<QCoro::Task<>(std::function<void()> onGoodDeed)> openDeedChat;
    // Closes the dialog and opens a named route in its place.
    std::function<void(const QString& route)> leaveFor;
    std::function<void(const QString& text)> toast;
};

class SignDialogController : public Notifier {
    Q_OBJECT
public:
    static constexpr int kFlipMs = 560;
    static constexpr int kEntranceMs = 460;
    static constexpr int kAuraMs = 10000;
    static constexpr int kRevealMs = 1080;
    static constexpr int kAutoFlipMs = 680;
    static constexpr int kRevealDelayMs = 240;
    static constexpr int kTransferPauseMs = 120;

    explicit SignDialogController(SignDialogHooks hooks, QObject* parent = nullptr);
    ~SignDialogController() override;

    // Starts the entrance and the aura, the load of the level and the card.
    void start();
    // After the dialog's first frame: the automatic turn (at once under
    // reduced motion).
    void firstFrame();

    // ---- state
    std::optional<int> levelIdx() const { return m_levelIdx; }
    bool loading() const { return m_loading; }
    const std::optional<CardFace>& card() const { return m_card; }
    bool front() const { return m_front; }
    bool flipping() const { return m_flipping; }
    bool transferring() const { return m_transferring; }
    int phoneTab() const { return m_phoneTab; }
    const std::optional<FortuneAiSign>& ai() const { return m_ai; }
    bool aiFailed() const { return m_aiFailed; }
    // The reading's step text, trimmed; a built-in step once the reading
    // has failed; "" while it is awaited.
    QString readingStep() const;
    Fortune todayFortune() const;
    std::optional<QString> festivalId() const;
    bool showsTransfer() const;

    MotionValue* flip() const { return m_flip; }
    MotionValue* entrance() const { return m_entrance; }
    MotionValue* aura() const { return m_aura; }
    MotionValue* reveal() const { return m_reveal; }

    // ---- handlers
    void onCardTap();
    void flipToFront(bool withReveal = true);
    void flipToBack();
    void setPhoneTab(int tab);
    QCoro::Task<> onActionPrimary();
    QCoro::Task<> onActionManual();
    QCoro::Task<> openReflectionEntry();
    QCoro::Task<> openDeedChat();
    QCoro::Task<> useTransfer();
    QCoro::Task<> loadAi();
    QCoro::Task<> registerCheckin();

signals:
    // A motion value moved.
    void frame();
    // A turn of the card has ended (front() tells which side is up).
    void turnEnded();

private:
    QCoro::Task<> _load();
    QCoro::Task<> _loadCard();
    void _onFortuneReady();
    QString _userKey() const;

    SignDialogHooks m_hooks;
    std::optional<int> m_levelIdx;
    bool m_loading = true;
    MotionValue* m_flip;
    MotionValue* m_entrance;
    MotionValue* m_aura;
    MotionValue* m_reveal;
    std::optional<CardFace> m_card;
    MotionTimer* m_autoFlipTimer;
    MotionTimer* m_revealTimer;
    MotionTimer* m_pauseTimer;
    bool m_front = false;
    bool m_flipping = false;
    bool m_transferring = false;
    int m_phoneTab = 0;
    std::optional<FortuneAiSign> m_ai;
    bool m_aiFailed = false;
    int m_aiGeneration = 0;
    bool m_started = false;
};
