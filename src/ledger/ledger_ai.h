#pragma once
// The ledger's side of the assistant: a month as plain text for the model,
// the month insight, and assistant answers (chat replies, receipt readings)
// turned into entry drafts. Drafts are proposals: nothing here books them.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "ledger/ledger_models.h"
#include "ledger/ledger_store.h"

struct LedgerDraft {
    LedgerKind kind = LedgerKind::expense;
    qint64 amountCents = 0;  // 1 .. 100,000,000,000
    QString categoryId;
    QString note;
    QDateTime occurredAt;
    double confidence = 0.8;  // 0..1
    QString label;            // the answer's own category text, else the note

    struct Changes {
        std::optional<QString> categoryId{};
        std::optional<LedgerKind> kind{};
        std::optional<QDateTime> occurredAt{};
    };
    // Amount, note, confidence and label always stay.
    LedgerDraft copyWith(const Changes& c) const;
    bool operator==(const LedgerDraft&) const = default;
};

struct LedgerParsedReply {
    QString text;  // the reply without the blocks that gave drafts, trimmed
    QList<LedgerDraft> drafts;  // at most kMaxDrafts
};

class LedgerAi {
public:
    static constexpr int kMaxDrafts = 20;
    static constexpr qint64 kMaxCents = 100'000'000'000;

    static QString contextFor(const QList<LedgerCategoryBudget>& budgets, const QList<LedgerCategory>& categories,
                              const QList<LedgerEntry>& monthEntries, const QString& monthKey,
                              const std::optional<QDateTime>& now, const LedgerPlan& plan,
                              const QList<LedgerEntry>& recent, const LedgerSummary& summary);
    // The month insight as the assistant wrote it; raises AiException.
    static QCoro::Task<QString> analyze(QList<LedgerCategoryBudget> budgets, QList<LedgerCategory> categories,
                                        QList<LedgerEntry> monthEntries, QString monthKey, LedgerPlan plan,
                                        QList<LedgerEntry> recent, LedgerSummary summary);
    static QString analyzePrompt(const QString& context);
    static QString analystSystemPrompt();

    // Reads a bill picture (a JPEG data URL) into drafts; raises AiException.
    static QCoro::Task<QList<LedgerDraft>> parseReceipt(QString image, QList<LedgerCategory> categories);
    static QString receiptPrompt(const QList<LedgerCategory>& categories);
    static QString receiptSystemPrompt();

    static LedgerParsedReply parseReply(const QString& reply, const QList<LedgerCategory>& categories);
    // Newest first, at most kMaxDrafts; empty when nothing is readable.
    static QList<LedgerDraft> parseDrafts(const QString& json, const QList<LedgerCategory>& categories);

    static std::optional<QJsonObject> decodeObject(const QString& text);
    static LedgerCategory resolveCategory(const QString& text, LedgerKind kind, const QList<LedgerCategory>& categories);
    static QDateTime parseDate(const QString& text, const QDateTime& now);
};
