#pragma once
// The share card of a sixteen-type result: a poster in fixed paper colours
// (it follows neither light nor dark) with the shown type, its persona, the
// four main dimensions and a QR code of the test's link. The result page
// shows it as a preview, and the very same widget is rendered to the PNG.

#include <QWidget>
#include <optional>

#include "mbti/mbti_bank.h"
#include "mbti/mbti_persona.h"
#include "mbti/mbti_result.h"
#include "mbti/type_library.h"
#include "services/qr_code.h"

class MbtiShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr int kMargin = 2;

    MbtiShareCard(const MbtiResult& result, const TypeContent& content, const MbtiPersona& persona,
                  const QString& displayType, const MbtiBank& bank, const std::optional<QString>& confirmedType,
                  QWidget* parent = nullptr);

    // The full link the code holds and the caption under it.
    static QString testLink();
    static QString linkCaption();
    const QrMatrix& qr() const { return m_qr; }
    // The side and percent a dimension row shows, for the shown letter.
    struct DimRow {
        QString name;
        int pct = 0;
    };
    std::optional<DimRow> dimRow(const QString& dim) const;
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
    QString letterAt(int i, const QString& dim) const;

    MbtiResult m_result;
    TypeContent m_content;
    MbtiPersona m_persona;
    QString m_displayType;
    MbtiBank m_bank;
    QString m_shown;
    QrMatrix m_qr;
};
