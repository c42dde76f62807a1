#pragma once
// The sixteen-type question bank: its dimensions, its items and the order in
// which each test mode asks them.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>

#include <qcoro/qcorotask.h>

// A bank or type-library file that cannot be read. The message is shown to
// the user as the page's load error.
class MbtiDataError : public std::runtime_error {
public:
    explicit MbtiDataError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class MbtiMode { quick, standard, full };

// "quick", "standard", "full": the name stored with a result.
QString mbtiModeName(MbtiMode mode);
std::optional<MbtiMode> mbtiModeFromName(const QString& name);

struct DimMeta {
    QString left;       // letter when the value is negative
    QString right;      // letter when the value is zero or positive
    QString leftName;
    QString rightName;

    static DimMeta fromJson(const QJsonObject& o);
};

struct MbtiQuestion {
    QString id;
    QString dim;
    QString text;
    QString keyed;      // "right": agreeing moves toward the right pole; anything else toward the left
    // "std" and "quick" in the file; `std` cannot be a C++ member name.
    bool isStd = false;
    bool isQuick = false;
    std::optional<QString> pair;  // id of the mirror item

    bool keyedRight() const { return keyed == QLatin1String("right"); }
    // The answer 1..7 turned toward the right pole: -3..3.
    int keyedValue(int answer) const { return keyedRight() ? answer - 4 : 4 - answer; }

    static MbtiQuestion fromJson(const QJsonObject& o);
};

class MbtiBank {
public:
    // The five dimension codes in the order the quiz rotates through them.
    static const QStringList& dimensionOrder();

    // Reads ":/assets/mbti/questions.json". Throws MbtiDataError.
    static QCoro::Task<MbtiBank> load();
    static MbtiBank loadFromAssets();
    // Throws MbtiDataError with a readable message.
    static MbtiBank parse(const QByteArray& text);

    MbtiBank() = default;
    MbtiBank(QList<std::pair<QString, DimMeta>> dimensions, QList<MbtiQuestion> questions)
        : m_dimensions(std::move(dimensions)), m_questions(std::move(questions)) {}

    // Code and poles, in the order of the file.
    const QList<std::pair<QString, DimMeta>>& dimensions() const { return m_dimensions; }
    const DimMeta* dimension(const QString& code) const;
    const QList<MbtiQuestion>& questions() const { return m_questions; }

    // The items of a mode, interleaved one dimension at a time in
    // dimensionOrder(), each dimension keeping file order.
    QList<MbtiQuestion> questionsFor(MbtiMode mode) const;

private:
    QList<std::pair<QString, DimMeta>> m_dimensions;
    QList<MbtiQuestion> m_questions;
};
