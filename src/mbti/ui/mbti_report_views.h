/*
 * Widgets that take their data once, in the constructor, with no setter to change it later. DimBar
 * keeps copies of its score and meta and paints itself from them, while the two cards and the
 * section list declare no members and receive their content as constructor arguments.
 */
#pragma once
// The body of a sixteen-type report: one dimension's split, the type's name
// card, the persona card and the type's descriptive sections.

#include <QWidget>
#include <optional>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_result.h"
#include "mbti/type_library.h"
#include "widgets/glass_surface.h"

class DimBar : public QWidget {
    Q_OBJECT
public:
    DimBar(const DimScore& score, const DimMeta& meta, QWidget* parent = nullptr);
    // Compares letters, not percentages. With a left letter of E, a score letter of E gives true
    // and anything else counts as the right side.
    bool leftWins() const { return m_score.letter == m_meta.left; }
    QString leftLabel() const;
    QString rightLabel() const;
    // "倾向不明显", "倾向温和" or empty.
    QString bandLine() const;
    QSize sizeHint() const override;
    // The bar may shrink to 160 px wide, but its height never drops below the hint's.
    QSize minimumSizeHint() const override { return QSize(160, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    DimScore m_score;
    DimMeta m_meta;
};

class TypeHeaderCard : public TovraCard {
    Q_OBJECT
public:
    TypeHeaderCard(const QString& displayType, const TypeContent& content, QWidget* parent = nullptr);
};

class ResultPersonaCard : public TovraCard {
    Q_OBJECT
public:
    ResultPersonaCard(const MbtiResult& result, const MbtiBank& bank, const TypeContent& content,
                      const std::optional<QString>& confirmedType, QWidget* parent = nullptr);
};

class TypeReportSections : public QWidget {
    Q_OBJECT
public:
    explicit TypeReportSections(const TypeContent& content, QWidget* parent = nullptr);
};
