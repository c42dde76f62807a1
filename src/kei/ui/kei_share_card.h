#pragma once
// The share card of a relationship-test result: a poster in fixed paper
// colours (it follows neither light nor dark) with the archetype, its
// attachment quadrant, the key figures as chips, the five dimensions and a
// QR code of the test's link, in the archetype's colour. The report shows it
// and the very same widget is rendered to the shared PNG.

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "kei/kei_bank.h"
#include "kei/kei_result.h"
#include "services/qr_code.h"

class KeiShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMargin = 2;

    KeiShareCard(const KeiResult& result, std::optional<KeiPrototype> prototype, const QColor& accent,
                 QWidget* parent = nullptr);

    // The full link the code holds and the short one printed beside it.
    static QString testLink();
    static QString shortLink();
    const QrMatrix& qr() const { return m_qr; }
    QStringList chips() const;
    bool hasPrototype() const { return m_prototype.has_value(); }
    QColor accent() const { return m_accent; }
    // Tests: the next cards make no code.
    static void failQrForTests(bool on);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(280, heightForWidth(280)); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double lay(QPainter* p, double width) const;

    KeiResult m_result;
    std::optional<KeiPrototype> m_prototype;
    QColor m_accent;
    QrMatrix m_qr;
};
