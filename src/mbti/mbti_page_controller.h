#pragma once
// The rules of the sixteen-type test page: loading, the phases intro, quiz
// and result, answering with per-item timing, group paging, submitting, the
// calibration of the shown type, the AI insight and the share guard. The
// page's views read it and forward input; it includes no widget code.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_persona.h"
#include "mbti/mbti_record.h"
#include "mbti/type_library.h"

class MbtiPageController : public QObject {
    Q_OBJECT
public:
    enum class Phase { intro, quiz, result };
    static constexpr int kGroupSize = 4;

    explicit MbtiPageController(QObject* parent = nullptr);
    ~MbtiPageController() override;

    // Reads the bank, then the library; a failure becomes loadError().
    QCoro::Task<> load();
    // Tests hand in their own content.
    void setContent(MbtiBank bank, TypeLibrary library);

    Phase phase() const { return m_phase; }
    const std::optional<MbtiBank>& bank() const { return m_bank; }
    const std::optional<TypeLibrary>& library() const { return m_library; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool ready() const { return m_bank && m_library; }
    int fullItemCount() const;

    // ---- quiz
    void start();
    const QList<MbtiQuestion>& questions() const { return m_questions; }
    const QHash<QString, int>& answers() const { return m_answers; }
    const QHash<QString, int>& itemMs() const { return m_itemMs; }
    int groupIndex() const { return m_groupIndex; }
    int groupCount() const;
    QList<MbtiQuestion> currentGroup() const;
    bool currentGroupDone() const;
    bool onLastGroup() const { return m_groupIndex + 1 >= groupCount(); }
    std::optional<int> answerOf(const QString& id) const;
    void answer(const QString& id, int point);
    void nextGroup();
    void previousGroup();
    // Scores the answers, stores the record and shows its result; a scoring
    // or store failure raises and leaves the quiz as it was.
    QCoro::Task<> submit();
    // Leaving the quiz asks first once anything is answered.
    bool quitNeedsConfirm() const { return !m_answers.isEmpty(); }

    // ---- result
    void showRecord(const MbtiRecord& record);
    void retake();
    const std::optional<MbtiRecord>& record() const { return m_record; }
    const std::optional<QString>& confirmed() const { return m_confirmed; }
    // The confirmed type, else the scored one (four letters).
    QString shownType() const;
    // The shown type with the scored A/T suffix.
    QString displayType() const;
    std::optional<TypeContent> content() const;
    // Needs the bank, the library and the shown type's content.
    bool canShowResult() const;
    MbtiPersona persona() const;
    void switchDim(const QString& dim);

    struct CalibrationRow {
        QString dim;
        QString header;       // "精力来源：I · 内向"
        QString description;  // the letter's pole in everyday life
        QString button;       // "不太像，我更偏 E · 外向"
        bool borderline = false;
    };
    std::optional<CalibrationRow> calibrationRow(const QString& dim) const;

    const std::optional<QString>& aiText() const { return m_aiText; }
    bool aiBusy() const { return m_aiBusy; }
    bool aiFailed() const { return m_aiFailed; }
    QCoro::Task<> genAi();

    bool sharing() const { return m_sharing; }
    void setSharing(bool on);
    // "外向 62% / 内向 38%" for EI, SN, TF, JP; raises when a score or meta is missing.
    QStringList shareLines() const;
    QString shareFileName() const { return QStringLiteral("Tovra-MBTI-") + shownType() + QStringLiteral(".png"); }

    // ---- pure rules
    // A scale circle's diameter in a row of the given width.
    static double circleDiameter(double rowWidth);
    static std::optional<QString> cautionText(const MbtiResult& result);
    static QString auditStatus(const MbtiResult& result);
    static bool auditWarn(const MbtiResult& result);
    struct AuditRow {
        QString title, note, value;
        bool warn = false;
    };
    static QList<AuditRow> auditRows(const MbtiResult& result, const MbtiBank& bank);
    // "2025.03.07" in local time.
    static QString dateText(qint64 epochMs);

signals:
    void changed();
    // The phase, the group or the shown record changed: the views rebuild.
    void layoutChanged();

private:
    void setRecordAndNotify();
    Phase m_phase = Phase::intro;
    std::optional<MbtiBank> m_bank;
    std::optional<TypeLibrary> m_library;
    std::optional<QString> m_loadError;
    QList<MbtiQuestion> m_questions;
    QHash<QString, int> m_answers;
    QHash<QString, int> m_itemMs;
    int m_groupIndex = 0;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_lastAnswerAt;
    std::optional<MbtiRecord> m_record;
    std::optional<QString> m_confirmed;
    std::optional<QString> m_aiText;
    bool m_aiBusy = false;
    bool m_aiFailed = false;
    bool m_sharing = false;
};
