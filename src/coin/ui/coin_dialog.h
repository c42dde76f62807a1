#pragma once
// The coin-toss dialog: a painted three-dimensional coin over a glow spot,
// the line under the title, the result label and "再抛一次". Its rules are
// CoinTossController's; this only paints them.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "coin/coin_toss.h"

class AccentButton;
class MotionValue;

// The 286 px area where the coin flies.
class CoinStage : public QWidget {
    Q_OBJECT
public:
    explicit CoinStage(CoinTossController* toss, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void outcomeChanged();
    CoinTossController* m_toss;
    MotionValue* m_spot;
    QList<MotionValue*> m_sparkles;
    bool m_hadOutcome = false;
};

// A line of text that cross-fades to a new text.
class CoinCaption : public QWidget {
    Q_OBJECT
public:
    CoinCaption(double size, bool heading, int fadeMs, QWidget* parent = nullptr);
    void setText(const QString& text, const QColor& color);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_size;
    bool m_heading;
    int m_fadeMs;
    QString m_text, m_old;
    QColor m_color, m_oldColor;
    MotionValue* m_fade;
};

class CoinDialog : public QWidget {
    Q_OBJECT
public:
    explicit CoinDialog(std::optional<std::uint64_t> seed = std::nullopt, QWidget* parent = nullptr);
    ~CoinDialog() override;
    CoinTossController* toss() const { return m_toss; }

protected:
    bool event(QEvent* e) override;

private:
    void sync();
    void placeStage();
    CoinTossController* m_toss;
    CoinCaption* m_line;
    CoinCaption* m_label;
    AccentButton* m_button;
    QWidget* m_slot;
    QPointer<CoinStage> m_stage;
};

// Opens the dialog; completes when it closes.
QCoro::Task<> showCoinSheet(const QWidget* context);
