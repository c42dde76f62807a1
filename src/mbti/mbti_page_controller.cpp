/*
 * Holds the state of the test page and moves it between intro, quiz and result. Loading supplies
 * the bank and type library; the quiz collects answers and timings by question id; submitting
 * scores and stores them, shows the record and asks for the written reading. A stored record can
 * also be opened directly. layoutChanged announces a new phase, group, record or load state, and
 * changed announces smaller updates such as an answer. Coroutines check that the controller still
 * exists before touching it after a wait.
 */
#include "mbti/mbti_page_controller.h"

#include <QPointer>
#include <algorithm>
#include <stdexcept>

#include "mbti/mbti_ai.h"
#include "mbti/mbti_copy.h"
#include "mbti/mbti_scoring.h"
#include "mbti/mbti_store.h"
#include "toolkit/clock.h"
#include "utils/number_format.h"

using namespace Qt::StringLiterals;

namespace {
// The position of a code here is also the position of its letter in the type string, which
// switchDim and calibrationRow depend on. AT is absent because its letter is a suffix, not part of
// the four.
const QStringList& mbtiLetterDims() {
    static const QStringList d = {u"EI"_s, u"SN"_s, u"TF"_s, u"JP"_s};
    return d;
}
}  // namespace

MbtiPageController::MbtiPageController(QObject* parent) : QObject(parent) {}
MbtiPageController::~MbtiPageController() = default;

QCoro::Task<> MbtiPageController::load() {
    // The page may be closed during a wait; the pointer then turns null and the coroutine ends
    // without touching members. The catch blocks need the same check, as an error can arrive that
    // late too.
    QPointer<MbtiPageController> self = this;
    try {
        MbtiBank bank = co_await MbtiBank::load();
        TypeLibrary library = co_await TypeLibrary::load();
        if (!self) co_return;
        setContent(std::move(bank), std::move(library));
    } catch (const MbtiDataError& e) {
        if (!self) co_return;
        m_loadError = e.message();
        emit layoutChanged();
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_loadError = QString::fromUtf8(e.what());
        emit layoutChanged();
    }
}

void MbtiPageController::setContent(MbtiBank bank, TypeLibrary library) {
    m_bank = std::move(bank);
    m_library = std::move(library);
    m_loadError.reset();
    emit layoutChanged();
}

int MbtiPageController::fullItemCount() const { return m_bank ? int(m_bank->questionsFor(MbtiMode::full).size()) : 0; }

// ---------------------------------------------------------------- quiz

void MbtiPageController::start() {
    // Without a bank there is nothing to ask, so the phase stays as it is.
    if (!m_bank) return;
    // The quiz works on its own copy, so paging and the order of the timings stay fixed while it
    // runs.
    m_questions = m_bank->questionsFor(MbtiMode::full);
    m_answers.clear();
    m_itemMs.clear();
    m_groupIndex = 0;
    m_startedAt = Clock::now();
    m_lastAnswerAt = m_startedAt;
    m_confirmed.reset();
    m_aiText.reset();
    m_aiFailed = false;
    m_phase = Phase::quiz;
    emit layoutChanged();
}

// Rounds up so that a short last group counts: with a group size of 6, 13 questions give (13 + 5)
// / 6 = 3 groups.
int MbtiPageController::groupCount() const { return int((m_questions.size() + kGroupSize - 1) / kGroupSize); }

QList<MbtiQuestion> MbtiPageController::currentGroup() const {
    return m_questions.mid(qsizetype(m_groupIndex) * kGroupSize, kGroupSize);
}

bool MbtiPageController::currentGroupDone() const {
    const QList<MbtiQuestion> group = currentGroup();
    // all_of is true for an empty range, so without this line an empty group would count as done.
    if (group.isEmpty()) return false;
    return std::all_of(group.begin(), group.end(), [this](const MbtiQuestion& q) { return m_answers.contains(q.id); });
}

std::optional<int> MbtiPageController::answerOf(const QString& id) const {
    const auto it = m_answers.constFind(id);
    if (it == m_answers.constEnd()) return std::nullopt;
    return *it;
}

// Ignores points outside 1 to 7, the range that keyedValue maps to -3..3. Answering the same
// question again replaces both the point and the time.
void MbtiPageController::answer(const QString& id, int point) {
    if (m_phase != Phase::quiz || point < 1 || point > 7) return;
    const QDateTime now = Clock::now();
    // The time of an item is the gap since the previous answer: answers at 10.0 s and 12.5 s give
    // the second item 2500 ms. The lower bound of 0 covers a system clock that was set back.
    m_itemMs[id] = m_lastAnswerAt ? int(std::max<qint64>(0, m_lastAnswerAt->msecsTo(now))) : 0;
    m_lastAnswerAt = now;
    m_answers[id] = point;
    emit changed();
}

void MbtiPageController::nextGroup() {
    if (m_phase != Phase::quiz || onLastGroup() || !currentGroupDone()) return;
    ++m_groupIndex;
    // Restarts the timing, so time spent on the finished group after its last answer is not
    // charged to the first item of the next one.
    m_lastAnswerAt = Clock::now();
    emit layoutChanged();
}

void MbtiPageController::previousGroup() {
    if (m_phase != Phase::quiz || m_groupIndex == 0) return;
    --m_groupIndex;
    emit layoutChanged();
}

QCoro::Task<> MbtiPageController::submit() {
    if (m_phase != Phase::quiz || !m_bank || !m_startedAt) co_return;
    QPointer<MbtiPageController> self = this;
    // Whole seconds, rounded down: 90500 ms gives 90.
    const int elapsed = int(m_startedAt->msecsTo(Clock::now()) / 1000);
    QList<int> itemTimes;
    itemTimes.reserve(m_questions.size());
    // Listed in question order rather than answer order; a question without a recorded time gives
    // 0.
    for (const MbtiQuestion& q : m_questions) itemTimes.append(m_itemMs.value(q.id, 0));
    MbtiResult result = MbtiScoring::score(m_answers, *m_bank, elapsed, itemTimes);
    const QString id = co_await MbtiStore::add(std::move(result));
    if (!self) co_return;
    // The store assigns the id, so the complete record is read back by it instead of being rebuilt
    // here.
    for (const MbtiRecord& r : MbtiStore::load()) {
        if (r.id == id) {
            m_record = r;
            break;
        }
    }
    m_phase = Phase::result;
    emit layoutChanged();
    // Not awaited, so the result is on screen while the reading is still being written.
    genAi();
}

// ---------------------------------------------------------------- result

void MbtiPageController::showRecord(const MbtiRecord& record) {
    m_record = record;
    m_confirmed = record.typeConfirmed;
    m_aiText = record.aiInsight;
    m_aiFailed = false;
    m_aiBusy = false;
    m_phase = Phase::result;
    emit layoutChanged();
}

void MbtiPageController::retake() {
    m_phase = Phase::intro;
    emit layoutChanged();
}

// The type the user settled on wins over the one from the answers; without a record or a
// confirmation it is empty.
QString MbtiPageController::shownType() const {
    if (m_confirmed) return *m_confirmed;
    return m_record ? m_record->result.typeRaw : QString();
}

// The suffix always comes from the test, as switching a letter does not affect it.
QString MbtiPageController::displayType() const {
    return shownType() + (m_record ? m_record->result.atSuffix : QString());
}

std::optional<TypeContent> MbtiPageController::content() const {
    if (!m_library) return std::nullopt;
    return m_library->byCode(shownType());
}

bool MbtiPageController::canShowResult() const { return m_record && m_bank && content().has_value(); }

// Requires canShowResult() to be true: the bank, content and record are dereferenced without a
// check.
MbtiPersona MbtiPageController::persona() const {
    return buildMbtiPersona(*m_bank, m_confirmed, *content(), m_record->result);
}

// Flips one letter of the shown type to the opposite pole. For SN the index is 1, so INTJ becomes
// ISTJ when S is the left pole.
void MbtiPageController::switchDim(const QString& dim) {
    const int i = int(mbtiLetterDims().indexOf(dim));
    if (i < 0 || !m_record || !m_bank) return;
    const DimMeta* meta = m_bank->dimension(dim);
    QString candidate = shownType();
    if (!meta || candidate.size() <= i) return;
    const QString letter = candidate.mid(i, 1);
    candidate.replace(i, 1, letter == meta->left ? meta->right : meta->left);
    // Going back to the answered type clears the confirmation: with INTJ from the answers,
    // switching SN twice ends with none stored.
    m_confirmed = candidate == m_record->result.typeRaw ? std::nullopt : std::optional<QString>(candidate);
    MbtiRecord next = *m_record;
    next.typeConfirmed = m_confirmed;
    m_record = next;
    emit layoutChanged();
    MbtiStore::update(next);
}

// Describes the pole now shown and offers the other one on the button. Gives nothing under the
// same conditions that make switchDim do nothing, so a row always has a working button.
std::optional<MbtiPageController::CalibrationRow> MbtiPageController::calibrationRow(const QString& dim) const {
    const int i = int(mbtiLetterDims().indexOf(dim));
    if (i < 0 || !m_record || !m_bank) return std::nullopt;
    const DimMeta* meta = m_bank->dimension(dim);
    const QString shown = shownType();
    if (!meta || shown.size() <= i) return std::nullopt;
    const QString letter = shown.mid(i, 1);
    const bool left = letter == meta->left;
    const QString name = left ? meta->leftName : meta->rightName;
    const QString other = left ? meta->right : meta->left;
    const QString otherName = left ? meta->rightName : meta->leftName;
    const DimCopy copy = dimCopy().value(dim);
    CalibrationRow row;
    row.dim = dim;
    row.header = copy.title + u"："_s + letter + u" · "_s + name;
    row.description = copy.describe(letter);
    row.button = u"不太像，我更偏 "_s + other + u" · "_s + otherName;
    const DimScore* scored = m_record->result.score(dim);
    row.borderline = scored && scored->band == DimBand::center;
    return row;
}

QCoro::Task<> MbtiPageController::genAi() {
    // m_aiBusy keeps a second request from starting while one is running.
    if (!m_record || m_aiBusy || !m_bank) co_return;
    const auto shownContent = content();
    if (!shownContent) co_return;
    QPointer<MbtiPageController> self = this;
    // Remembers which record the request is for, because another may be opened before the reply
    // arrives.
    const MbtiRecord target = *m_record;
    m_aiBusy = true;
    m_aiFailed = false;
    emit changed();
    const std::optional<QString> text = co_await MbtiAi::insight(*m_bank, *shownContent, target.result, m_confirmed);
    if (!self) co_return;
    m_aiBusy = false;
    bool taken = false;
    // A reply for a record no longer held is dropped. Otherwise the text is added to the current
    // m_record and not to the older target, so that a type switched during the wait is kept.
    if (m_record && m_record->id == target.id) {
        m_aiText = text;
        m_aiFailed = !text.has_value();
        if (text) {
            m_record = m_record->copyWith({.aiInsight = std::optional<QString>(*text)});
            taken = true;
        }
    }
    emit changed();
    if (taken) co_await MbtiStore::update(*m_record);
}

void MbtiPageController::setSharing(bool on) {
    if (m_sharing == on) return;
    m_sharing = on;
    emit changed();
}

// Throws instead of returning fewer lines, so a share card cannot go out with a dimension missing.
// Call it only with a record and a bank.
QStringList MbtiPageController::shareLines() const {
    if (!m_record || !m_bank) throw std::runtime_error("no record");
    QStringList lines;
    for (const QString& dim : mbtiLetterDims()) {
        const DimScore* s = m_record->result.score(dim);
        const DimMeta* meta = m_bank->dimension(dim);
        if (!s || !meta) throw std::runtime_error("missing score");
        lines.append(meta->leftName + u' ' + QString::number(s->pctLeft) + u"% / "_s + meta->rightName + u' ' +
                     QString::number(s->pctRight) + u'%');
    }
    return lines;
}

// ---------------------------------------------------------------- pure rules

double MbtiPageController::circleDiameter(double rowWidth) { return std::clamp((rowWidth - 48) / 7, 28.0, 44.0); }

// Nothing when there is no cause for caution; a single inconsistent pair is tolerated. If the
// audit has warnings, they replace the reasons drawn from the quality flags.
std::optional<QString> MbtiPageController::cautionText(const MbtiResult& result) {
    const AnswerQuality& q = result.quality;
    const bool audited = result.audit && !result.audit->warnings.isEmpty();
    if (!q.fastFinish && !q.straightLine && q.inconsistentPairs <= 1 && !audited) return std::nullopt;
    const QString tail = u"，结果可能不够准，建议找个安静的时间认真重测一次。"_s;
    if (!audited) {
        QStringList reasons;
        if (q.fastFinish) reasons << u"本次作答较快"_s;
        if (q.straightLine) reasons << u"选项分布比较单一"_s;
        if (q.inconsistentPairs >= 2) reasons << u"部分回答前后不太一致"_s;
        return reasons.join(u"，"_s) + tail;
    }
    return u"效度审计提示（"_s + result.audit->validityStatus + u"）："_s + result.audit->warnings.join(u"；"_s) + tail;
}

namespace {
// Stands in for the verdict when a result has no audit, with the same limits as cautionText.
bool mbtiQualityFlagged(const AnswerQuality& q) { return q.fastFinish || q.straightLine || q.inconsistentPairs > 1; }
}  // namespace

QString MbtiPageController::auditStatus(const MbtiResult& result) {
    if (result.audit) return result.audit->validityStatus;
    return mbtiQualityFlagged(result.quality) ? u"需留意"_s : u"可靠"_s;
}

bool MbtiPageController::auditWarn(const MbtiResult& result) {
    return result.audit ? result.audit->validityWarn : mbtiQualityFlagged(result.quality);
}

// Five rows from the audit when the result has one, otherwise three from the basic quality flags.
// The last field of a row marks it as a warning.
QList<MbtiPageController::AuditRow> MbtiPageController::auditRows(const MbtiResult& result, const MbtiBank& bank) {
    QList<AuditRow> rows;
    if (const auto& a = result.audit) {
        int paired = 0;
        // Counts the items of the tested mode that name a mirror. Both halves of a pair do so,
        // hence the division by 2 below: 24 such items are 12 pairs.
        for (const MbtiQuestion& q : bank.questionsFor(result.mode))
            if (q.pair) ++paired;
        // Only a positive value needs its sign added; a negative one brings its own.
        const QString ars = (a->ars > 0 ? u"+"_s : QString()) + NumberFormat::fixed(a->ars, 2);
        rows << AuditRow{u"题对镜像一致性"_s, u"%1 组跨距配对题极性一致度"_s.arg(paired / 2),
                         u"%1 / 100"_s.arg(a->antonymScore), a->antonymScore < 62}
             << AuditRow{u"Longstring 连续同选"_s, u"Curran 粗心作答指标（≥8 预警）"_s, u"%1 题"_s.arg(a->longstring),
                         a->longstring >= 8}
             << AuditRow{u"默认赞同偏差 (ARS)"_s, u"正反题对冲结构已自动抵消其影响"_s, ars, false}
             << AuditRow{u"极端作答率 (ERS)"_s, u"选择端点 1 分或 7 分的比例"_s, u"%1%"_s.arg(a->ersPct), false}
             << AuditRow{u"中位单题耗时"_s, u"低于 1.2s 提示未充分阅读"_s, NumberFormat::fixed(a->medianSec, 1) + u's',
                         a->medianSec < 1.2};
        return rows;
    }
    const AnswerQuality& q = result.quality;
    rows << AuditRow{u"题对一致性冲突"_s, u"同维度镜像题对矛盾数（≥2 预警）"_s, u"%1 对"_s.arg(q.inconsistentPairs),
                     q.inconsistentPairs > 1}
         << AuditRow{u"直线连续作答"_s, u"连续同选或单一选项占比过高"_s, q.straightLine ? u"存在异常"_s : u"正常"_s,
                     q.straightLine}
         << AuditRow{u"整卷作答耗时"_s, u"平均每题低于 1.5s 提示未充分阅读"_s, q.fastFinish ? u"过快"_s : u"正常"_s,
                     q.fastFinish};
    return rows;
}

// Uses the local time zone, so the same instant can show different dates in different places.
QString MbtiPageController::dateText(qint64 epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().date().toString(u"yyyy.MM.dd"_s);
}
