#pragma once
// The rules of the relationship test page: loading the bank, the phases
// intro, quiz and result, one item at a time with the 170 ms advance and the
// 160 ms wait before submitting, per-item times on Clock, submitting through
// KeiStore::add, opening a history record, the selected report tab, the AI
// reading and the share guard. The page's views read it and forward input;
// it includes no widget code.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "kei/kei_bank.h"
#include "kei/kei_record.h"

class MotionTimer;

class KeiPageController : public QObject {
    Q_OBJECT
public:
    enum class Phase { intro, quiz, result };
    static constexpr int kAdvanceMs = 170;
    static constexpr int kSubmitDelayMs = 160;

    explicit KeiPageController(QObject* parent = nullptr);
    ~KeiPageController() override;

    // Reads the shipped bank; a failure becomes loadError().
    QCoro::Task<> load();
    // Tests hand in their own bank.
    void setBank(KeiBank bank);
    // Tests: the simulation draws from a generator with this seed instead of a fresh system seed.
    void setScoringSeed(std::optional<quint64> seed) { m_seed = seed; }

    Phase phase() const { return m_phase; }
    const std::optional<KeiBank>& bank() const { return m_bank; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    // The stored history, newest first; re-read on every store change.
    const QList<KeiRecord>& records() const { return m_records; }

    // ---- quiz
    void start();
    int index() const { return m_index; }
    int itemCount() const { return m_bank ? int(m_bank->questions.size()) : 0; }
    const QList<std::optional<int>>& answers() const { return m_answers; }
    const QList<int>& itemMs() const { return m_itemMs; }
    std::optional<int> currentAnswer() const { return m_answers.value(m_index); }
    QString currentText() const;
    // i / n before the item on screen is answered, (i + 1) / n after.
    double progress() const;
    bool advancePending() const;
    // v in −3..+3.
    void pick(int v);
    void prev();
    // Leaving asks first only in the quiz with at least one answer.
    bool quitNeedsConfirm() const;
    // Scores, stores and shows the new record; a scoring or store failure
    // raises and leaves the quiz on its last item with every answer kept.
    QCoro::Task<> submit();

    // ---- result
    void showRecord(const KeiRecord& record);
    const std::optional<KeiRecord>& record() const { return m_record; }
    // The shown record's archetype, when the bank holds it.
    const KeiPrototype* prototype() const;
    int tab() const { return m_tab; }
    void setTab(int tab);

    const std::optional<QString>& aiText() const { return m_aiText; }
    bool aiBusy() const { return m_aiBusy; }
    bool aiFailed() const { return m_aiFailed; }
    QCoro::Task<> genAi();

    bool sharing() const { return m_sharing; }
    void setSharing(bool on);
    QString shareFileName() const;

signals:
    // Answers, the AI card's state, the share flag.
    void changed();
    // The item on screen moved (the item card cross-fades).
    void itemChanged();
    void tabChanged();
    // The phase, the shown record, the bank or (on the intro) the history changed: the views rebuild.
    void layoutChanged();

private:
    void reloadRecords();
    void resetAttempt();
    void openResult(const std::optional<KeiRecord>& record);
    QCoro::Task<> submitAfterDelay(int attempt);

    Phase m_phase = Phase::intro;
    std::optional<KeiBank> m_bank;
    std::optional<QString> m_loadError;
    QList<KeiRecord> m_records;
    std::optional<KeiRecord> m_record;
    int m_index = 0;
    int m_tab = 0;
    QList<std::optional<int>> m_answers;
    QList<int> m_itemMs;
    std::optional<QDateTime> m_itemStart;
    MotionTimer* m_advance;
    MotionTimer* m_submitDelay;
    // One attempt is submitted once, however often its last item is chosen during the wait.
    int m_attempt = 0;
    int m_submittingAttempt = -1;
    std::optional<quint64> m_seed;
    std::optional<QString> m_aiText;
    bool m_aiBusy = false;
    bool m_aiFailed = false;
    bool m_sharing = false;
};
