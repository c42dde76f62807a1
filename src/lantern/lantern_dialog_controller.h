#pragma once
// The rules of the open lantern dialog: the state from the back end, kept
// fresh by a 15 s poll that never rebuilds while an answer field has the
// focus; the riddle answers, the emoji bonus draws and answers; the filter
// and the narrow layout's tab. Views rebuild on changed() and ask for the
// sign-in on loginRequested().

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <functional>
#include <optional>

#include "lantern/lantern_api.h"

class MotionTimer;

class LanternDialogController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 15000;

    // Starts the first (visible) load and the poll.
    explicit LanternDialogController(QObject* parent = nullptr);
    ~LanternDialogController() override;

    // The thirty built-in riddles, shown until the back end lists its own.
    static const QList<LanternRiddle>& builtInRiddles();
    // 3 for 3.0, 2.5 for 2.5.
    static QString scoreText(double score);

    // Whether an answer field has the keyboard focus (the view answers).
    void setTypingProbe(std::function<bool()> probe) { m_typing = std::move(probe); }
    bool typing() const { return m_typing && m_typing(); }

    const std::optional<LanternSnapshot>& snapshot() const { return m_snap; }
    bool loading() const { return m_loading; }
    bool fetching() const { return m_fetching; }
    std::optional<QString> error() const { return m_error; }
    std::optional<QString> emojiMessage() const { return m_emojiMsg; }
    bool emojiBusy() const { return m_emojiBusy; }
    bool showBoard() const { return m_showBoard; }
    QString filter() const { return m_filter; }
    std::optional<QString> feedback(qint64 id) const;
    bool busy(qint64 id) const { return m_busy.contains(id); }
    int rebuilds() const { return m_rebuilds; }

    // Answers are taken only while the back end and the local clock agree.
    bool isOpen() const;
    QString statusText() const;
    QList<LanternRiddle> visibleRiddles() const;
    bool solvedByMe(const LanternRiddle& riddle) const;
    // "甲 · 我 猜中", or "尚无人猜中".
    QString solversLine(const LanternRiddle& riddle) const;
    // The emoji bonus: solved, total, score.
    int emojiSolved() const;
    int emojiTotal() const;
    double emojiScore() const;

    void setFilter(const QString& filter);
    void setShowBoard(bool on);

    QCoro::Task<> load(bool quiet = false, bool force = false);
    QCoro::Task<> answer(qint64 id, QString text);
    QCoro::Task<> drawEmoji();
    QCoro::Task<> answerEmoji(QString text);
    // After the sign-in dialog closed.
    QCoro::Task<> afterLogin() { return load(false, true); }

signals:
    void changed();
    void loginRequested();
    // A right answer empties its field.
    void clearAnswer(qint64 id);
    void clearEmoji();
    void toast(const QString& text, int ms);

private:
    void rebuild();
    void armPoll();
    static QString failureOf(const std::exception_ptr& e);

    std::function<bool()> m_typing;
    std::optional<LanternSnapshot> m_snap;
    bool m_loading = true;
    bool m_fetching = false;
    std::optional<QString> m_error;
    std::optional<QString> m_emojiMsg;
    bool m_emojiBusy = false;
    bool m_showBoard = false;
    QString m_filter = QStringLiteral("all");
    QHash<qint64, QString> m_feedback;
    QSet<qint64> m_busy;
    MotionTimer* m_poll = nullptr;
    int m_rebuilds = 0;
};

// The once-a-day welcome's memory: one key per UTC+8 day.
namespace LanternWelcomeMemory {
QString keyFor(const QString& dayKey);
bool seenToday();
QCoro::Task<> markSeenToday();
}  // namespace LanternWelcomeMemory
