#pragma once
// The tests centre ("/tests"): an entry card for each personality test with
// its latest result and count, and the disclaimer. Listens to both stores.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

#include "mbti/type_library.h"
#include "widgets/glass_surface.h"

class TovraFitText;
namespace MbtiUi {
class MbtiFrame;
}

// One entry: a tinted icon square, title, description, status, an arrow.
class TestEntryCard : public TovraCard {
    Q_OBJECT
public:
    TestEntryCard(const QString& glyph, QColor TovraColors::*tint, const QString& title, const QString& description,
                  QWidget* parent = nullptr);
    void setStatus(const QString& status);
    QString status() const;

private:
    TovraFitText* m_status;
};

class TestsHubPage : public QWidget {
    Q_OBJECT
public:
    // A page that loads the type library; tests may hand one in instead.
    explicit TestsHubPage(bool loadLibrary = true, QWidget* parent = nullptr);
    void setLibrary(std::optional<TypeLibrary> library);
    TestEntryCard* mbtiCard() const { return m_mbti; }
    TestEntryCard* keiCard() const { return m_kei; }

private:
    void reload();
    QCoro::Task<> loadLibrary();
    QCoro::Task<> open(QString route);

    MbtiUi::MbtiFrame* m_frame;
    TestEntryCard* m_mbti;
    TestEntryCard* m_kei;
    std::optional<TypeLibrary> m_library;
};
