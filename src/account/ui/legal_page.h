#pragma once
// The two built-in documents, the user agreement and the privacy policy, as
// one scrolling page of selectable text. Nothing is fetched.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

enum class LegalDoc { terms, privacy };

struct LegalSection {
    QString title;
    QStringList paragraphs;
    // A table after the paragraphs, row by row, the first row its header;
    // empty when the section has none. Cells are plain text.
    QList<QStringList> table = {};
};

struct LegalDocument {
    QString title;
    QString summary;
    QList<LegalSection> sections;
};

const LegalDocument& legalDocument(LegalDoc doc);
inline const QString kLegalEffective = QStringLiteral("生效日期：2026 年 12 月 18 日 · 版本 v1.2");
// Both documents promise this answer time for requests and reports.
inline constexpr int kLegalAnswerWorkingDays = 15;
// The operator's name and contact line, a build setting (see CMakeLists.txt).
QString legalContact();

class LegalPage : public QWidget {
    Q_OBJECT
public:
    explicit LegalPage(LegalDoc doc, QWidget* parent = nullptr);
    LegalDoc doc() const { return m_doc; }
    // Side margin of the text column for a window width.
    static int sideMargin(int width) { return std::max(14, (width - 720) / 2); }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    LegalDoc m_doc;
    QWidget* m_column = nullptr;
};

// Pushes the page on the context's navigator; completes when it is closed.
QCoro::Task<QVariant> showLegalPage(QWidget* context, LegalDoc doc);
