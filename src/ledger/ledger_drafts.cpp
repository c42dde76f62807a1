/*
 * Carries a bill picture from the picker or the intake queue to booked ledger entries.
 * LedgerScanner compresses the bytes, has LedgerAi read them into drafts and waits for the sheet
 * callback to report how many were booked. LedgerDraftList holds the editable drafts and writes
 * the selected ones to the store in confirm(). The scanner's m_scanning flag covers the whole run
 * including the sheet, and the end of a run on screen asks the intake for the next picture.
 */
#include "ledger/ledger_drafts.h"

#include <QPointer>

#include "assistant/ai_service.h"
#include "ledger/ledger_intake.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"
#include "services/media.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- draft list

LedgerDraftList::LedgerDraftList(const QList<LedgerDraft>& drafts, LedgerSource source, QObject* parent)
    : QObject(parent), m_source(source) {
    // Amount and note are copied out as editable text. From here on total() and confirm() read
    // that text, not the draft's own amountCents.
    for (const LedgerDraft& d : drafts) m_edits.append({d, ledgerCentsInput(d.amountCents), d.note, true});
}

qint64 LedgerDraftList::amountOf(const QString& text) {
    // Beyond one entry's limit an amount cannot be booked, so it adds nothing.
    const qint64 v = ledgerParseAmount(text).value_or(0);
    return v > LedgerStore::kMaxAmountCents ? 0 : v;
}

int LedgerDraftList::selectedCount() const {
    int n = 0;
    for (const auto& e : m_edits) n += e.selected ? 1 : 0;
    return n;
}

qint64 LedgerDraftList::total() const {
    qint64 sum = 0;
    for (const auto& e : m_edits)
        if (e.selected) sum += amountOf(e.amount);
    return sum;
}

QString LedgerDraftList::headerLine() const { return u"识别到 "_s + QString::number(size()) + u" 笔，确认前都可以修改"_s; }
QString LedgerDraftList::selectLabel() const { return u"已选 "_s + QString::number(selectedCount()) + u" 笔"_s; }
QString LedgerDraftList::confirmLabel() const {
    return canConfirm() ? u"确认入账 "_s + QString::number(selectedCount()) + u" 笔"_s : u"请选择账单"_s;
}

QString LedgerDraftList::shownCategoryId(int i) const {
    const LedgerDraft& d = m_edits[i].draft;
    // Only the answer is resolved; the draft keeps its stored id.
    return LedgerStore::instance().categoryOf(d.categoryId, d.kind).id;
}

bool LedgerDraftList::needsCheck(int i) const {
    const double c = m_edits[i].draft.confidence;
    // 0.69 is flagged, but 0.7 and exactly 0 are not.
    return c > 0 && c < 0.7;
}

void LedgerDraftList::toggle(int i) {
    m_edits[i].selected = !m_edits[i].selected;
    emit changed();
}

void LedgerDraftList::toggleAll() {
    // With 2 of 3 selected this is false and the loop selects all 3; a second call then clears
    // them.
    const bool all = selectedCount() == size();
    for (auto& e : m_edits) e.selected = !all;
    emit changed();
}

void LedgerDraftList::switchKind(int i, LedgerKind kind) {
    const QList<LedgerCategory> list = LedgerStore::instance().categoriesFor(kind);
    // A kind without categories leaves an empty id, which categoryOf resolves when the draft is
    // shown or booked.
    m_edits[i].draft = m_edits[i].draft.copyWith({.categoryId = list.isEmpty() ? QString() : list.first().id, .kind = kind});
    emit changed();
}

void LedgerDraftList::selectCategory(int i, const QString& id) {
    m_edits[i].draft = m_edits[i].draft.copyWith({.categoryId = id});
    emit changed();
}

void LedgerDraftList::setAt(int i, const QDateTime& at) {
    m_edits[i].draft = m_edits[i].draft.copyWith({.occurredAt = at});
    emit changed();
}

std::optional<int> LedgerDraftList::confirm(QString* toast) {
    LedgerStore& store = LedgerStore::instance();
    int count = 0;
    for (const auto& e : m_edits) {
        if (!e.selected) continue;
        const qint64 amount = amountOf(e.amount);
        // A selected draft with a blank, unreadable or over-limit amount is passed over without
        // stopping the rest, so three selected drafts with one blank amount can answer 2.
        if (amount <= 0) continue;
        // The same lookup as in shownCategoryId, so the entry is booked under the category the
        // user saw.
        const LedgerCategory c = store.categoryOf(e.draft.categoryId, e.draft.kind);
        store.addEntry(amount, c.id, e.draft.kind, e.note.trimmed(), e.draft.occurredAt, m_source);
        ++count;
    }
    if (count > 0) {
        *toast = u"已确认入账 "_s + QString::number(count) + u" 笔"_s;
        return count;
    }
    *toast = u"没有可入账的账单，请检查金额"_s;
    return std::nullopt;
}

// ---------------------------------------------------------------- scanner

namespace {
// Rethrows the stored exception so that its type can pick the message. Handlers are tried in
// order, so the general ones must stay last. The pointer must not be null; the callers test it
// first.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AiException& e) {
        return e.message;
    } catch (const MediaException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"识别失败，请稍后再试"_s;
    }
}
}  // namespace

LedgerScanner::LedgerScanner(QObject* parent) : QObject(parent) {}

QCoro::Task<> LedgerScanner::scan(bool camera) {
    // The scanner may be destroyed while the picker is open. The QPointer then turns null, and no
    // member may be touched after that.
    QPointer<LedgerScanner> self(this);
    std::optional<QByteArray> bytes;
    std::exception_ptr error;
    try {
        QCoro::Task<std::optional<QByteArray>> picking = MediaService::pickImageBytes(kPickSide, kPickQuality, camera);
        bytes = co_await std::move(picking);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error) {
        if (onScreen()) emit toast(errorText(error));
        co_return;
    }
    // No picture, or an empty one, ends the scan without a toast.
    if (!bytes || bytes->isEmpty()) co_return;
    QCoro::Task<> scanning = scanBytes(*bytes);
    co_await std::move(scanning);
}

// Takes the bytes by value because the coroutine outlives its caller's variables: consumeIntake
// returns, and its image is gone, while this is still suspended.
QCoro::Task<> LedgerScanner::scanBytes(QByteArray bytes) {
    if (m_scanning) co_return;
    QPointer<LedgerScanner> self(this);
    // Set before the first co_await, so a call that arrives during the wait sees it and returns.
    m_scanning = true;
    emit changed();
    std::exception_ptr error;
    try {
        QCoro::Task<QByteArray> compressing = MediaService::compressCookImage(bytes, kSide, kQuality, kLimit);
        const QByteArray jpeg = co_await std::move(compressing);
        const QString url = MediaService::dataUrl(jpeg);
        QCoro::Task<QList<LedgerDraft>> reading = LedgerAi::parseReceipt(url, LedgerStore::instance().categories());
        const QList<LedgerDraft> drafts = co_await std::move(reading);
        // Off screen the drafts are discarded and the flag is released, without asking the intake
        // for more. If the scanner itself is gone, nothing is touched.
        if (!self || !onScreen()) {
            if (self) {
                m_scanning = false;
                emit changed();
            }
            co_return;
        }
        if (drafts.isEmpty()) {
            emit toast(u"没有识别到账单，换一张更清晰的截图试试"_s);
        } else if (m_sheet) {
            QCoro::Task<int> confirming = m_sheet(drafts);
            const int count = co_await std::move(confirming);
            // The sheet can stay open for long, so both the scanner's life and the screen are
            // checked again.
            if (self && onScreen() && count > 0) {
                emit toast(u"已确认入账 "_s + QString::number(count) + u" 笔"_s);
                emit booked(count);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (error && onScreen()) emit toast(errorText(error));
    // The flag must fall before consumeIntake, which would otherwise leave the next picture in the
    // queue. Failed runs come through here too, since the catch above only stores the exception.
    m_scanning = false;
    emit changed();
    if (onScreen()) consumeIntake();
}

void LedgerScanner::consumeIntake() {
    if (!onScreen()) return;
    LedgerIntake& intake = LedgerIntake::instance();
    // Errors are taken before the busy check, so they show even during a scan, while a queued
    // picture stays in the intake until the scanner is idle.
    if (const std::optional<QString> error = intake.takeError()) emit toast(*error);
    if (m_scanning) return;
    if (const std::optional<LedgerIntakeImage> image = intake.takePending()) {
        // The task handle is dropped on purpose: a QCoro task starts at once and runs on without
        // it.
        auto task = scanBytes(image->bytes);
        Q_UNUSED(task);
    }
}
