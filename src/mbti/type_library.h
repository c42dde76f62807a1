#pragma once
// The descriptive texts of the sixteen types, looked up by four-letter code.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

#include "mbti/mbti_bank.h"

struct TypeContent {
    QString code;       // four letters, EI SN TF JP
    QString name;
    QString group;
    QString tagline;
    QStringList keywords;
    QStringList strengths;
    QStringList pitfalls;
    QList<std::pair<QString, QString>> scenes;  // key ("work", "love", "social", "stress") -> text, file order
    QStringList growth;
    QStringList stack;
    QString stackText;

    // The text of a scene, or none when the file has no such key.
    std::optional<QString> scene(const QString& key) const;
};

class TypeLibrary {
public:
    // Reads ":/assets/mbti/types.json". Throws MbtiDataError.
    static QCoro::Task<TypeLibrary> load();
    static TypeLibrary loadFromAssets();
    static TypeLibrary parse(const QByteArray& text);

    // None for a code the file does not hold (a display type with its
    // "-A"/"-T" suffix included).
    std::optional<TypeContent> byCode(const QString& code) const;
    // Every type in file order; a repeated code keeps its first place and
    // the last entry's content.
    const QList<TypeContent>& types() const { return m_types; }

private:
    QList<TypeContent> m_types;
};
