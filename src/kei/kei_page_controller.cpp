/*
 * Carries an attempt from the intro through the quiz to its result, and opens stored records in
 * that same result phase. A choice goes into m_answers, then one of two timers either steps to the
 * next item or starts the submission, which scores, stores, reads the record back and requests the
 * AI reading. Coroutines that touch members after a wait hold a QPointer and test it first, since
 * the controller may be destroyed meanwhile. Nothing starts until a bank is set.
 */
#include "kei/kei_page_controller.h"

#include <QPointer>
#include <QtDebug>
#include <algorithm>
#include <stdexcept>

#include "kei/kei_ai.h"
#include "kei/kei_scoring.h"
#include "kei/kei_store.h"
#include "toolkit/clock.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

KeiPageController::KeiPageController(QObject* parent)
    : QObject(parent), m_advance(new MotionTimer(this)), m_submitDelay(new MotionTimer(this)) {
    m_records = KeiStore::load();
    connect(&KeiStore::changes(), &Notifier::changed, this, &KeiPageController::reloadRecords);
}

KeiPageController::~KeiPageController() = default;

QCoro::Task<> KeiPageController::load() {
    QPointer<KeiPageController> self = this;
    try {
        KeiBank bank = co_await KeiBank::load();
        if (!self) co_return;
        setBank(std::move(bank));
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_loadError = QString::fromUtf8(e.what());
        emit layoutChanged();
    }
}

// Replacing the bank invalidates pointers obtained from prototype(). The answer and time lists are
// rebuilt because their length must match the new question count; the phase is left as it is.
void KeiPageController::setBank(KeiBank bank) {
    m_bank = std::move(bank);
    m_loadError.reset();
    resetAttempt();
    emit layoutChanged();
}

void KeiPageController::reloadRecords() {
    m_records = KeiStore::load();
    // During the quiz or a result the list is refreshed without a signal, so a store change,
    // including this controller's own writes, does not rebuild those views.
    if (m_phase == Phase::intro) emit layoutChanged();
}

// ---------------------------------------------------------------- quiz

void KeiPageController::resetAttempt() {
    const int n = itemCount();
    m_answers = QList<std::optional<int>>(n, std::nullopt);
    m_itemMs = QList<int>(n, 0);
    m_index = 0;
}

void KeiPageController::start() {
    if (!m_bank) return;
    // A pending advance from the previous attempt would otherwise move the new one past its first
    // item.
    m_advance->stop();
    // The new number lets this attempt submit even while m_submittingAttempt still holds the
    // previous one.
    ++m_attempt;
    resetAttempt();
    m_itemStart = Clock::now();
    m_record.reset();
    m_tab = 0;
    m_aiText.reset();
    m_aiBusy = false;
    m_aiFailed = false;
    m_phase = Phase::quiz;
    emit layoutChanged();
}

QString KeiPageController::currentText() const {
    if (!m_bank || m_index < 0 || m_index >= m_bank->questions.size()) return {};
    return m_bank->questions[m_index].text;
}

double KeiPageController::progress() const {
    const int n = itemCount();
    if (n == 0) return 0;
    // With 10 items and m_index 3, this gives 0.3 before the choice and 0.4 after it, so the value
    // does not jump again when the item advances.
    return double(currentAnswer() ? m_index + 1 : m_index) / n;
}

bool KeiPageController::advancePending() const { return m_advance->isActive(); }

void KeiPageController::pick(int v) {
    const int n = itemCount();
    if (!m_bank || m_phase != Phase::quiz || m_index >= n || v < -3 || v > 3) return;
    // Choosing again during the wait replaces the answer and restarts the delay, so two quick
    // choices still advance by one item.
    m_advance->stop();
    const QDateTime now = Clock::now();
    m_answers[m_index] = v;
    // Time runs from when the item appeared, so a changed choice overwrites the earlier time with
    // a longer one. A clock set back would give a negative span, which counts as 0.
    m_itemMs[m_index] = m_itemStart ? int(std::max<qint64>(0, m_itemStart->msecsTo(now))) : 0;
    emit changed();
    if (m_index == n - 1) {
        if (m_submittingAttempt == m_attempt) return;  // the pending submission reads this answer
        m_submittingAttempt = m_attempt;
        const int attempt = m_attempt;
        m_submitDelay->start(kSubmitDelayMs, [this, attempt] { submitAfterDelay(attempt); });
        return;
    }
    // Scheduled only when another item follows. The time origin is renewed in the same step as the
    // index, so the delay itself is not charged to the next item.
    m_advance->start(kAdvanceMs, [this] {
        ++m_index;
        m_itemStart = Clock::now();
        emit itemChanged();
        emit changed();
    });
}

QCoro::Task<> KeiPageController::submitAfterDelay(int attempt) {
    QPointer<KeiPageController> self = this;
    try {
        QCoro::Task<> run = submit();
        co_await std::move(run);
    } catch (const std::exception& e) {
        // Scoring or the store refused: the quiz stays on its last item, and
        // a new choice there submits again.
        qWarning("relationship test not stored: %s", e.what());
    }
    // The marker is released after success, refusal or failure alike, but only if it still belongs
    // to this attempt; a newer attempt's marker must survive an older submission ending late.
    if (self && m_submittingAttempt == attempt) m_submittingAttempt = -1;
}

void KeiPageController::prev() {
    if (m_phase != Phase::quiz || m_index <= 0) return;
    // Without this, a pending advance would fire after the step back and cancel it.
    m_advance->stop();
    --m_index;
    // The earlier item keeps its recorded time until it is answered again, and then gets only the
    // time of this visit.
    m_itemStart = Clock::now();
    emit itemChanged();
    emit changed();
}

bool KeiPageController::quitNeedsConfirm() const {
    return m_phase == Phase::quiz &&
           std::any_of(m_answers.begin(), m_answers.end(), [](const std::optional<int>& a) { return a.has_value(); });
}

QCoro::Task<> KeiPageController::submit() {
    if (!m_bank || m_phase != Phase::quiz) co_return;
    QList<int> answers;
    answers.reserve(m_answers.size());
    for (const std::optional<int>& a : m_answers) {
        // An unanswered item ends the submission silently, with no exception and no phase change.
        if (!a) co_return;
        answers.append(*a);
    }
    const QList<int> times = m_itemMs;
    QPointer<KeiPageController> self = this;
    KeiResult result;
    if (m_seed) {
        // A fixed seed makes the simulation repeatable; the other overload is called without a
        // generator.
        KeiRng rng(*m_seed);
        result = KeiScoring::analyze(answers, *m_bank, times, rng);
    } else {
        result = KeiScoring::analyze(answers, *m_bank, times);
    }
    QCoro::Task<QString> adding = KeiStore::add(std::move(result));
    const QString id = co_await std::move(adding);
    // The result is already stored at this point, so a controller destroyed during the wait loses
    // only the display.
    if (!self) co_return;
    // The record is read back by the id the store returned, so the page shows the stored form. If
    // no id matches, the result phase opens without a record and genAi returns at once.
    const QList<KeiRecord> stored = KeiStore::load();
    std::optional<KeiRecord> found;
    for (const KeiRecord& r : stored)
        if (r.id == id) found = r;
    m_records = stored;
    m_phase = Phase::result;
    openResult(found);
    // Not awaited: the submission completes while the reading is still being fetched.
    genAi();
}

// ---------------------------------------------------------------- result

void KeiPageController::openResult(const std::optional<KeiRecord>& record) {
    m_record = record;
    m_tab = 0;
    // A record saved with a reading shows it straight away; opening a record requests no new one.
    m_aiText = record ? record->aiInsight : std::nullopt;
    m_aiBusy = false;
    m_aiFailed = false;
    m_phase = Phase::result;
    emit layoutChanged();
}

void KeiPageController::showRecord(const KeiRecord& record) { openResult(record); }

const KeiPrototype* KeiPageController::prototype() const {
    if (!m_bank || !m_record) return nullptr;
    return m_bank->byId(m_record->result.typeId);
}

void KeiPageController::setTab(int tab) {
    tab = std::clamp(tab, 0, 2);
    if (tab == m_tab) return;
    m_tab = tab;
    emit tabChanged();
}

QCoro::Task<> KeiPageController::genAi() {
    if (!m_record || m_aiBusy) co_return;
    QPointer<KeiPageController> self = this;
    // A copy, because another record may be opened during the wait. The id comparison below keeps
    // a late reading from appearing on the wrong record.
    const KeiRecord target = *m_record;
    m_aiBusy = true;
    m_aiFailed = false;
    emit changed();
    std::optional<KeiPrototype> main;
    // Copied out of the bank, since the pointer would dangle if setBank ran while the call is in
    // progress.
    if (const KeiPrototype* p = prototype()) main = *p;
    QCoro::Task<std::optional<QString>> call = KeiAi::insight(std::move(main), target.result);
    const std::optional<QString> text = co_await std::move(call);
    if (!self) co_return;
    if (m_record && m_record->id == target.id) {
        m_aiBusy = false;
        m_aiText = text;
        m_aiFailed = !text.has_value();
        if (text) m_record = m_record->copyWith({.aiInsight = std::optional<QString>(*text)});
        emit changed();
    }
    if (!text) co_return;
    // Built from the copy, not from m_record, so the reading is saved to the record it was
    // requested for even when the page now shows another.
    KeiRecord stored = target.copyWith({.aiInsight = std::optional<QString>(*text)});
    QCoro::Task<> write = KeiStore::update(std::move(stored));
    co_await std::move(write);
}

void KeiPageController::setSharing(bool on) {
    if (m_sharing == on) return;
    m_sharing = on;
    emit changed();
}

QString KeiPageController::shareFileName() const {
    // With no record shown, the type part is empty and the name is just the prefix and extension.
    return u"Tovra-Kei-"_s + (m_record ? m_record->result.typeId : QString()) + u".png"_s;
}
